// The application object: its title, its command line and its default error handler.

#include "modalboxes.h"

#include "classlib/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// A voice that writes down what it is asked to do.
class RecordingVoice : public classlib::MessageVoice {
public:
    // Entries stand in call order, so a test can compare the whole list and catch a missing,
    // repeated or misplaced call.
    QStringList calls;
    bool failing = false;

    // Throws before writing anything down, so a failed reading leaves no entry in calls.
    void sayMessage(const QString& text) override
    {
        if (failing)
            throw std::runtime_error("sem voz");
        calls << "say " + text;
    }
    // Records even when failing is set. An empty list after a failed reading therefore shows that
    // silenceMessage was not called either.
    void silenceMessage() override { calls << QStringLiteral("silence"); }
};

} // namespace

// Qt Test runs each slot that has a _data partner once per row, and QFETCH picks up that row's
// columns by name and type.
class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void titleComesFromTheProgramName_data();
    void titleComesFromTheProgramName();
    void commandLine();
    void errorBoxText_data();
    void errorBoxText();
    void handlerErrorsReachTheErrorBox_data();
    void handlerErrorsReachTheErrorBox();
    void boxesAreReadAloudWhileOpen_data();
    void boxesAreReadAloudWhileOpen();
};

void TestApplication::titleComesFromTheProgramName_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("title");

    // The directory goes, the name is cut at its first dot, the first letter keeps its case and
    // the rest become small: "/opt/LORVIK.EXE" gives "LORVIK", then "Lorvik". The dot in "./"
    // belongs to the directory and must not cut the name.
    QTest::newRow("plain") << QByteArray("/usr/bin/lorvik") << "lorvik";
    QTest::newRow("capitals after the first go") << QByteArray("/opt/LORVIK.EXE") << "Lorvik";
    QTest::newRow("cut at the first dot") << QByteArray("./Lorvik.sapi.exe") << "Lorvik";
    QTest::newRow("first letter kept") << QByteArray("lEITOR") << "leitor";
}

void TestApplication::titleComesFromTheProgramName()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, title);
    // The title rule is checked on the free function, because an Application's own title does not
    // depend on the row.
    QCOMPARE(classlib::applicationTitle(QFile::decodeName(program)), title);
    // The running executable names the application, whatever it was called by.
    const classlib::Application application({program});
    QCOMPARE(application.title(), QStringLiteral("tst_application"));
}

void TestApplication::commandLine()
{
    const classlib::Application application({"lorvik", "texto.txt", " 12", "mais"});
    // The program's name is not counted: four entries give 3.
    QCOMPARE(application.paramCount(), 3);
    QCOMPARE(application.paramStr(1), QByteArray("texto.txt"));
    // The leading space must survive; arguments are handed over untrimmed.
    QCOMPARE(application.paramStr(2), QByteArray(" 12"));
    // The last argument is number 3, so 4 is past the end and gives an empty value.
    QCOMPARE(application.paramStr(4), QByteArray());
    QCOMPARE(classlib::Application({"lorvik"}).paramCount(), 0);
}

void TestApplication::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    // With no last character to look at, nothing is added.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "Falhou"
                            << "Falhou.";
    QTest::newRow("digit") << "Erro 12"
                           << "Erro 12.";
    QTest::newRow("full stop already") << "Falhou."
                                       << "Falhou.";
    // The last character's code decides: ")" is 0x29, below the full stop's 0x2E, so none is
    // added, while "/" is 0x2F, just above, and gets one.
    QTest::newRow("closing parenthesis is below the full stop") << "fora (-1)"
                                                                << "fora (-1)";
    QTest::newRow("exclamation mark is below") << "Falhou!"
                                               << "Falhou!";
    QTest::newRow("slash is above") << "a/b/"
                                    << "a/b/.";
    QTest::newRow("accented letter is above")
        << QString::fromUtf8("Não há voz") << QString::fromUtf8("Não há voz.");
}

void TestApplication::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(classlib::errorBoxText(message), shown);
}

void TestApplication::handlerErrorsReachTheErrorBox_data()
{
    QTest::addColumn<bool>("standardError");
    QTest::newRow("a std::exception") << true;
    QTest::newRow("anything else thrown") << false;
}

void TestApplication::handlerErrorsReachTheErrorBox()
{
    QFETCH(bool, standardError);
    const classlib::Application application({"/opt/lorvik/lorvik"});
    // Must exist before the guarded call, as it has to see the box that call opens.
    ModalBoxes boxes;

    classlib::runGuarded([&] {
        if (standardError)
            throw std::runtime_error("Servidor de som indisponível");
        // An int carries no message, so the box falls back to a fixed text.
        throw 42;
    });

    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().icon, QMessageBox::Critical);
    QCOMPARE(boxes.seen.first().caption, QStringLiteral("tst_application"));
    QCOMPARE(boxes.seen.first().text, standardError
                                          ? QStringLiteral("Servidor de som indisponível.")
                                          : QStringLiteral("Unknown error."));
}

void TestApplication::boxesAreReadAloudWhileOpen_data()
{
    QTest::addColumn<bool>("keyFirst");
    QTest::addColumn<bool>("voiceFails");
    QTest::addColumn<QStringList>("whileOpen");
    QTest::addColumn<QStringList>("afterwards");

    // The message is shown as "invalido" but expected as "inválido": the voice is given the
    // accented spelling.
    const QStringList said{"say Arquivo inválido"};
    const QStringList silenced{"say Arquivo inválido", "silence"};
    QTest::newRow("silenced as the box closes") << false << false << said << silenced;
    // Both lists hold a single "silence": closing the box after a key must not silence the voice
    // again.
    QTest::newRow("silenced at the first key") << true << false << silenced << silenced;
    QTest::newRow("a voice that fails costs only the reading")
        << false << true << QStringList{} << QStringList{};
}

void TestApplication::boxesAreReadAloudWhileOpen()
{
    QFETCH(bool, keyFirst);
    QFETCH(bool, voiceFails);
    QFETCH(QStringList, whileOpen);
    QFETCH(QStringList, afterwards);

    classlib::Application application({"lorvik"});
    RecordingVoice voice;
    voice.failing = voiceFails;
    application.setMessageVoice(&voice);
    QStringList heardWhileOpen;
    // A QVERIFY that fails inside the lambda leaves only the lambda, so this flag lets the outer
    // function notice that the box was never answered.
    bool answered = false;
    // Runs in the box's own event loop, once it shows.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        if (keyFirst)
            QTest::keyClick(box, Qt::Key_Tab); // moves the focus, leaves the box open
        // Copied before the click, since closing the box may add "silence" to the calls.
        heardWhileOpen = voice.calls;
        box->button(QMessageBox::Ok)->click();
        answered = true;
    });

    // Does not return until the box is closed, so the timer has to be set beforehand.
    application.showMessage(QStringLiteral("Arquivo invalido"));

    QVERIFY(answered);
    QCOMPARE(heardWhileOpen, whileOpen);
    QCOMPARE(voice.calls, afterwards);
}

// The boxes are widgets and need the QApplication that this macro creates.
QTEST_MAIN(TestApplication)
#include "tst_application.moc"
