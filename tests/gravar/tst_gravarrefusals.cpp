// lorvik-gravar refusing what it cannot do, before any work and with nothing written: every
// bad argument and setting, and every output it cannot replace (the text itself however it
// is reached, a folder, a pipe, a device, a broken link); a write that fails under a file size
// limit or on a full disk, told as such, its file removed.

#include "gravarfixture.h"
#include "textfiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace gravartest;
using namespace std::chrono_literals;

class TestGravarRefusals : public QObject {
    Q_OBJECT

private slots:
    void refusesBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %1 is the test's folder
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("message");

        const QString usage = QStringLiteral("Use lorvik-gravar nomeArq saída [velocidade]");
        QTest::newRow("no argument") << QStringList{} << QStringList{} << usage;
        QTest::newRow("one argument") << QStringList{"%1/texto.txt"} << QStringList{} << usage;
        QTest::newRow("missing text")
            << QStringList{"%1/nada.txt", "%1/saida.wav"} << QStringList{} << "Arquivo invalido";
        QTest::newRow("a folder as text")
            << QStringList{"%1", "%1/saida.wav"} << QStringList{} << "Arquivo invalido";
        QTest::newRow("a device as text")
            << QStringList{"/dev/null", "%1/saida.wav"} << QStringList{} << "Arquivo invalido";
        QTest::newRow("unknown extension")
            << QStringList{"%1/texto.txt", "%1/saida.aac"} << QStringList{}
            << "Formato de saída desconhecido em \"%1/saida.aac\": use .wav, .flac, .ogg, .opus "
               "ou .mp3";
        QTest::newRow("no extension") << QStringList{"%1/texto.txt", "%1/saida"} << QStringList{}
                                      << "Formato de saída desconhecido em \"%1/saida\"";
        QTest::newRow("missing output folder")
            << QStringList{"%1/texto.txt", "%1/nao/saida.wav"} << QStringList{}
            << "Não foi possível gravar \"%1/nao/saida.wav\"";
        // Not even root may create a file there.
        QTest::newRow("output folder not writable")
            << QStringList{"%1/texto.txt", "/proc/saida.wav"} << QStringList{}
            << "Não foi possível gravar \"/proc/saida.wav\"";
        QTest::newRow("unknown voice")
            << QStringList{"%1/texto.txt", "%1/saida.wav"} << QStringList{"LORVIK_VOICE=xx-nada"}
            << "Voz desconhecida do espeak-ng: \"xx-nada\"";
        QTest::newRow("part length not a number")
            << QStringList{"%1/texto.txt", "%1/saida.wav"}
            << QStringList{"LORVIK_PARTE_MINUTOS=dez"}
            << "LORVIK_PARTE_MINUTOS deve ser um número inteiro maior que zero, não \"dez\"";
        QTest::newRow("unknown quality")
            << QStringList{"%1/texto.txt", "%1/saida.opus"} << QStringList{"LORVIK_QUALIDADE=média"}
            << "LORVIK_QUALIDADE deve ser fala ou alta, não \"média\"";
        QTest::newRow("no workers")
            << QStringList{"%1/texto.txt", "%1/saida.wav"} << QStringList{"LORVIK_TRABALHADORES=0"}
            << "LORVIK_TRABALHADORES deve ser um número inteiro maior que zero, não \"0\"";
    }

    void refusesBadInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, message);
        TextFiles files;
        files.write("Uma linha.\n", QStringLiteral("texto.txt"));
        for (QString& argument : arguments)
            argument.replace(QStringLiteral("%1"), files.folder());
        message.replace(QStringLiteral("%1"), files.folder());

        const Finished run = gravar(arguments, environment);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(!run.errorLines.isEmpty() && run.errorLines.last().startsWith(message),
                 qPrintable(run.errorLines.join(u'\n')));
        QCOMPARE(filesIn(files.folder()), QStringList{"texto.txt"}); // nothing written
    }

    // An output that is the text's own file, however it is reached, or that is no file to
    // replace, is refused before any work: the text stays as it was and nothing is added.
    void refusesOutputsItCannotReplace_data()
    {
        QTest::addColumn<QString>("textName");
        QTest::addColumn<QString>("setup"); // a shell command run in the folder first
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("refused"); // the name said: the output's, or a part's
        QTest::addColumn<QString>("reason");  // %1 is the folder, %2 the text's name

        const QString same = QStringLiteral("é o mesmo arquivo que o texto \"%1/%2\"");
        const QStringList none;
        const QStringList parts{QStringLiteral("LORVIK_PARTE_MINUTOS=1")};
        QTest::newRow("the text's own name") << "livro.wav"
                                             << "true"
                                             << "livro.wav" << none << "livro.wav" << same;
        QTest::newRow("the text by another path")
            << "livro.wav"
            << "mkdir sub"
            << "sub/../livro.wav" << none << "sub/../livro.wav" << same;
        QTest::newRow("a link to the text") << "livro.txt"
                                            << "ln -s livro.txt saida.ogg"
                                            << "saida.ogg" << none << "saida.ogg" << same;
        QTest::newRow("a link to a link to the text")
            << "livro.txt"
            << "mkdir sub && ln -s ../livro.txt sub/l && ln -s sub/l saida.ogg"
            << "saida.ogg" << none << "saida.ogg" << same;
        QTest::newRow("a hard link to the text") << "livro.txt"
                                                 << "ln livro.txt saida.ogg"
                                                 << "saida.ogg" << none << "saida.ogg" << same;
        QTest::newRow("a part's name is a link to the text")
            << "livro.txt"
            << "ln -s livro.txt saida-002.ogg"
            << "saida.ogg" << parts << "saida-002.ogg" << same;
        QTest::newRow("a part's name is the text")
            << "saida-001.ogg"
            << "true"
            << "saida.ogg" << parts << "saida-001.ogg" << same;
        QTest::newRow("a folder") << "livro.txt"
                                  << "mkdir saida.wav"
                                  << "saida.wav" << none << "saida.wav"
                                  << "Is a directory";
        QTest::newRow("a part's name is a folder") << "livro.txt"
                                                   << "mkdir saida-001.wav"
                                                   << "saida.wav" << parts << "saida-001.wav"
                                                   << "Is a directory";
        QTest::newRow("a named pipe") << "livro.txt"
                                      << "mkfifo saida.wav"
                                      << "saida.wav" << none << "saida.wav"
                                      << "não é um arquivo comum";
        QTest::newRow("a link to a device") << "livro.txt"
                                            << "ln -s /dev/null saida.wav"
                                            << "saida.wav" << none << "saida.wav"
                                            << "não é um arquivo comum";
        QTest::newRow("a link to itself") << "livro.txt"
                                          << "ln -s saida.wav saida.wav"
                                          << "saida.wav" << none << "saida.wav"
                                          << "Too many levels of symbolic links";
        QTest::newRow("a link into a missing folder") << "livro.txt"
                                                      << "ln -s nao/saida.wav saida.wav"
                                                      << "saida.wav" << none << "saida.wav"
                                                      << "No such file or directory";
    }

    void refusesOutputsItCannotReplace()
    {
        QFETCH(QString, textName);
        QFETCH(QString, setup);
        QFETCH(QString, output);
        QFETCH(QStringList, environment);
        QFETCH(QString, refused);
        QFETCH(QString, reason);
        TextFiles files;
        const QByteArray content = "Uma linha do livro.\n";
        const QString text = files.write(content, textName);
        runIn(files.folder(), setup);
        const QList<QByteArray> before = namesIn(QFile::encodeName(files.folder()));

        const Finished run = gravar({text, files.pathOf(output)}, environment, {}, 30s);
        QCOMPARE(run.exitCode, 1);
        reason.replace(QStringLiteral("%1"), files.folder())
            .replace(QStringLiteral("%2"), textName);
        const QString message =
            QStringLiteral("Não foi possível gravar \"%1\": %2").arg(files.pathOf(refused), reason);
        QCOMPARE(run.errorLines, QStringList{message});
        QCOMPARE(contentOf(text), content);
        QCOMPARE(namesIn(QFile::encodeName(files.folder())), before);
    }

    // Under a file size limit the write fails as on a full disk, told as such, and the file
    // being written is removed; the program is not ended by the limit's signal.
    void failsUnderAFileSizeLimit()
    {
        TextFiles files;
        const QString text = files.write(manyLines(100), QStringLiteral("texto.txt"));
        const QString output = files.pathOf(QStringLiteral("saida.wav"));
        const Finished run =
            gravar({text, output}, {}, {"/bin/sh", "-c", "ulimit -f 200 && exec \"$@\"", "sh"});
        QCOMPARE(run.exitCode, 1);
        // Last: the sound server's client may say first that it has no shared memory.
        const QString said = run.errorLines.value(run.errorLines.size() - 1);
        QVERIFY2(said.startsWith(QStringLiteral("Falha ao gravar \"%1\": ").arg(output)),
                 qPrintable(run.errorLines.join(u'\n')));
        QVERIFY2(said.contains(QStringLiteral("File too large")), qPrintable(said));
        QCOMPARE(namesIn(QFile::encodeName(files.folder())), QList<QByteArray>{"texto.txt"});
    }

    void removesItsFileWhenTheDiskFills()
    {
        TextFiles files;
        const QString text = files.write(manyLines(100));
        const QString full = files.pathOf(QStringLiteral("cheio"));
        QVERIFY(QDir().mkpath(full));
        // A small file system of the run's own, in a mount namespace of its own; what it holds
        // at the end is said on standard error, since it goes with the namespace.
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=128k tmpfs \"$0\" || exit 77; \"$@\"; status=$?; "
            "echo \"left:$(ls -A \"$0\")\" >&2; exit $status");
        const Finished run = gravar({text, full + "/saida.wav"}, {},
                                    {"unshare", "-rm", "/bin/sh", "-c", script, full});
        if (run.exitCode == 77)
            QSKIP("no mount namespace of our own to fill a file system in");
        QCOMPARE(run.exitCode, 1);
        const QStringList expected{QStringLiteral("Falha ao gravar \"%1/saida.wav\": ").arg(full),
                                   QStringLiteral("left:")};
        QCOMPARE(run.errorLines.size(), 2);
        QVERIFY2(run.errorLines[0].startsWith(expected[0]), qPrintable(run.errorLines[0]));
        QVERIFY2(run.errorLines[0].contains(QStringLiteral("No space left on device")),
                 qPrintable(run.errorLines[0]));
        QCOMPARE(run.errorLines[1], expected[1]);
    }
};

QTEST_GUILESS_MAIN(TestGravarRefusals)
#include "tst_gravarrefusals.moc"
