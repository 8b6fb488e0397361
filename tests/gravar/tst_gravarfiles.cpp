// lorvik-gravar's files and command line as a user gives them: an output written through a
// link, names in any encoding kept as given, a text from a named pipe, a text named like an
// option, and the answers to --help and --version.

#include "gravarfixture.h"
#include "programrun.h"
#include "textfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace gravartest;
using namespace std::chrono_literals;

class TestGravarFiles : public QObject {
    Q_OBJECT

private slots:
    // A link as the output is written through: its target gets the audio, the link stays.
    void writesThroughALink()
    {
        TextFiles files;
        const QString text = files.write(ShortText, QStringLiteral("conto.txt"));
        runIn(files.folder(), QStringLiteral("mkdir sub && ln -s sub/real.ogg saida.ogg"));
        QCOMPARE(gravar({text, files.pathOf(QStringLiteral("saida.ogg"))}).exitCode, 0);
        QCOMPARE(QFileInfo(files.pathOf(QStringLiteral("saida.ogg"))).symLinkTarget(),
                 files.pathOf(QStringLiteral("sub/real.ogg")));
        const std::optional<Audio> audio = readAudio(files.pathOf(QStringLiteral("sub/real.ogg")));
        QVERIFY(audio && audio->seconds() > 1);
        QCOMPARE(namesIn(QFile::encodeName(files.pathOf(QStringLiteral("sub")))),
                 QList<QByteArray>{"real.ogg"});
    }

    // File names are bytes: one in Latin-1 under a UTF-8 locale is written and read as given,
    // the parts named after it too; the title reads it as the text's lines are read.
    void keepsNamesAsGiven_data()
    {
        QTest::addColumn<QByteArray>("textName");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QList<QByteArray>>("written");
        QTest::addColumn<QString>("title");

        QTest::newRow("the output's name")
            << QByteArray("conto.txt") << QByteArray("a\xe7\xe3o.ogg") << QStringList{}
            << QList<QByteArray>{"a\xe7\xe3o.ogg"} << QStringLiteral("conto");
        QTest::newRow("the text's name")
            << QByteArray("can\xe7\xe3o.txt") << QByteArray("s.ogg") << QStringList{}
            << QList<QByteArray>{"s.ogg"} << QStringLiteral("canção");
        QTest::newRow("the parts' names")
            << QByteArray("conto.txt") << QByteArray("a\xe7\xe3o.wav")
            << QStringList{"LORVIK_PARTE_MINUTOS=1"} << QList<QByteArray>{"a\xe7\xe3o-001.wav"}
            << QStringLiteral("conto");
    }

    void keepsNamesAsGiven()
    {
        QFETCH(QByteArray, textName);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, environment);
        QFETCH(QList<QByteArray>, written);
        QFETCH(QString, title);
        TextFiles files;
        const QByteArray folder = QFile::encodeName(files.folder());
        // Qt cannot name these files to remove them with the folder.
        const auto removeAll = qScopeGuard([&] {
            for (const QByteArray& name : namesIn(folder))
                ::unlink(folder + '/' + name);
        });
        {
            QFile text(QFile::decodeName(folder + "/conto.txt"));
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write(ShortText) == ShortText.size());
        }
        QVERIFY(::rename(folder + "/conto.txt", folder + '/' + textName) == 0);
        // The names reach the program as bytes through the shell: a test's arguments are text.
        const auto octal = [](const QByteArray& name) {
            QByteArray escaped;
            for (const char byte : name)
                escaped += "\\" + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
            return QString::fromLatin1(escaped);
        };
        const QString script =
            QStringLiteral("cd \"$1\" && exec \"$2\" \"$(printf \"$3\")\" \"$(printf \"$4\")\"");
        const Finished run = gravar({}, environment,
                                    {"/bin/sh", "-c", script, "sh", files.folder(), gravarPath(),
                                     octal(textName), octal(output)});
        QCOMPARE(run.exitCode, 0);
        QList<QByteArray> expected = QList<QByteArray>{textName} + written;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(namesIn(folder), expected);
        const std::optional<Audio> audio = readAudio(folder + '/' + written.first());
        QVERIFY(audio && audio->seconds() > 1);
        QCOMPARE(audio->title, title);
    }

    // A text from a named pipe is read as a pipe is, once its writer comes.
    void readsATextFromANamedPipe()
    {
        TextFiles files;
        const QString pipe = files.pathOf(QStringLiteral("conto.txt"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const QString output = files.pathOf(QStringLiteral("conto.ogg"));
        ProgramRun run({pipe, output},
                       {.environment = QStringList{"LD_PRELOAD"}, .program = gravarPath()});
        // Opened without waiting: it fails until the program has the pipe open to read.
        int writer = -1;
        QTRY_VERIFY_WITH_TIMEOUT(
            (writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)) >= 0,
            20000);
        QCOMPARE(::write(writer, ShortText.constData(), size_t(ShortText.size())),
                 ssize_t(ShortText.size()));
        ::close(writer);
        QVERIFY(run.waitForEnd(60s));
        QCOMPARE(run.process().exitCode(), 0);
        const std::optional<Audio> audio = readAudio(output);
        QVERIFY(audio);
        const double expected = secondsOf(ShortLines, 7);
        QVERIFY(qAbs(audio->seconds() - expected) <= 0.05 * expected);
    }

    void answersHelpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QStringList>("named"); // what the answer must name
        QTest::newRow("--help") << "--help"
                                << "Use lorvik-gravar nomeArq saída [velocidade]"
                                << QStringList{".wav",
                                               ".opus",
                                               "LORVIK_VOICE",
                                               "LORVIK_PARTE_MINUTOS",
                                               "LORVIK_TRABALHADORES",
                                               "QT_LOGGING_RULES",
                                               "man lorvik-gravar"};
        QTest::newRow("--version") << "--version"
                                   << "lorvik-gravar " LORVIK_VERSION << QStringList{};
    }

    void answersHelpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, firstLine);
        QFETCH(QStringList, named);
        QProcess gravar;
        gravar.start(gravarPath(), {option}, QIODevice::ReadOnly);
        QVERIFY(gravar.waitForFinished(10000));

        QCOMPARE(gravar.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gravar.exitCode(), 0);
        QCOMPARE(gravar.readAllStandardError(), QByteArray());
        const QString answer = QString::fromUtf8(gravar.readAllStandardOutput());
        QVERIFY2(answer.endsWith(u'\n'), qPrintable(answer));
        QCOMPARE(answer.section(u'\n', 0, 0), firstLine);
        for (const QString& word : named)
            QVERIFY2(answer.contains(word), qPrintable(word + " is not in:\n" + answer));
    }

    // The first argument is the text's name: a file called "--help" is saved as any other.
    void fileNamedLikeAnOptionIsSaved()
    {
        TextFiles files;
        files.write(ShortText, QStringLiteral("--help"));
        const Finished run = gravar({"--help", "saida.wav"}, {}, {"env", "-C", files.folder()});
        QCOMPARE(run.exitCode, 0);
        const std::optional<Audio> audio = readAudio(files.pathOf(QStringLiteral("saida.wav")));
        QVERIFY(audio && audio->seconds() > 1);
    }
};

QTEST_GUILESS_MAIN(TestGravarFiles)
#include "tst_gravarfiles.moc"
