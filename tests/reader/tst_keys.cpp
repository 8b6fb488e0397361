// The listener's keys, typed into the real window, against the recording speech component.

#include "readerfixture.h"

#include "classlib/linesearch.h"
#include "places/fingerprint.h"
#include "places/placestore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Lines 0..7; line 2 is empty.
const QByteArray Text("um\ndois\n\ntres\nquatro\ncinco\nseis\nsete\n");

// Types a sequence: "E" is the keypad's Enter, "R" the main keyboard's Return, " " Space, "C"
// Esc; operators, digits and "," come from the keypad, "P" is the keypad's "."; "." and "s"
// come from the main keyboard; "F" is no key but the component finishing the text it is
// speaking, "X" the component losing it (the sound server went away).
bool play(ReaderFixture& reader, const QString& sequence)
{
    for (const QChar step : sequence) {
        QWidget* list = reader.form().ListBox1;
        switch (step.unicode()) {
        case 'F':
            if (!reader.finishText())
                return false;
            break;
        case 'X':
            if (!reader.loseTexts(QStringLiteral("Servidor de som desconectado")))
                return false;
            break;
        case 'E':
            QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case 'R':
            QTest::keyClick(list, Qt::Key_Return);
            break;
        case 'C':
            QTest::keyClick(list, Qt::Key_Escape);
            break;
        case 'P':
            QTest::keyClick(list, '.', Qt::KeypadModifier);
            break;
        case ' ':
        case 'a':
        case 's':
        case 'Z':
        case '.':
            QTest::keyClick(list, step.toLatin1());
            break;
        default:
            QTest::keyClick(list, step.toLatin1(), Qt::KeypadModifier);
            break;
        }
    }
    return true;
}

// A state folder of the test's own, with remembering on, for as long as this lives.
class StateFolder {
public:
    StateFolder()
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_.path()));
        qputenv("LORVIK_LEMBRAR", "1");
    }
    ~StateFolder()
    {
        qunsetenv("XDG_STATE_HOME");
        qputenv("LORVIK_LEMBRAR", remembering_);
    }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    places::PlaceStore store() const { return places::PlaceStore(home_.filePath("lorvik")); }

private:
    QTemporaryDir home_;
    QByteArray remembering_ = qgetenv("LORVIK_LEMBRAR");
};

// What a state folder holds for the text before the reader opens it.
enum class Stored { Nothing, PlaceFive, PlaceOfOtherContent, Damaged, PlaceFiveButOff };

void storeBefore(const StateFolder& state, const QString& textPath, Stored stored)
{
    const places::PlaceStore store = state.store();
    const QString key = places::storageKeyOf(QFile::encodeName(textPath));
    switch (stored) {
    case Stored::Nothing:
        return;
    case Stored::PlaceFive:
    case Stored::PlaceFiveButOff:
        store.store(key, {places::fingerprintOf(textPath), 5});
        break;
    case Stored::PlaceOfOtherContent:
        store.store(key, {QByteArray(32, 'x'), 5});
        break;
    case Stored::Damaged: {
        store.store(key, {places::fingerprintOf(textPath), 5});
        QFile file(store.folder() + u'/' + key);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("lorvik-lugar 1\n\xff\xfe");
        break;
    }
    }
    if (stored == Stored::PlaceFiveButOff)
        qputenv("LORVIK_LEMBRAR", "0");
}

} // namespace

Q_DECLARE_METATYPE(Stored)

class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void keySequences_data();
    void keySequences();
    void failingSpeedLevelKeepsTheEntryWaiting();
    void failingStopLeavesTheStateAlone();
    void digitBeforeStartUpArmedTheEntryGivesLevelZero();
    void escapeClosesTheWindow();
    void rememberedPlaceKey_data();
    void rememberedPlaceKey();
    void placeKeptFromOneRunToTheNext_data();
    void placeKeptFromOneRunToTheNext();
    void commandKeysLeaveTheListWhereItIs_data();
    void commandKeysLeaveTheListWhereItIs();
};

void TestKeys::keySequences_data()
{
    QTest::addColumn<int>("startSpeed");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("nextLine");
    QTest::addColumn<bool>("reading");
    QTest::addColumn<QStringList>("withComponent");
    QTest::addColumn<QStringList>("boxes");

    const QStringList none;
    const QString stop = QStringLiteral("StopSpeech");
    const QString idle = QStringLiteral("HasTextsPending -> false");
    const QString busy = QStringLiteral("HasTextsPending -> true");
    const QString lost = QStringLiteral("Servidor de som desconectado.");
    // A box is read aloud while it is open, and silenced as it closes.
    const auto spokenBox = [](const QString& text) {
        return QStringList{"SpeakMessage " + text, "StopMessage"};
    };

    QTest::newRow("pause, then resume with the next line")
        << 175 << ""
        << " E" << QStringList{stop, stop, "Speak dois"} << 2 << true << QStringList{"dois"}
        << none;
    QTest::newRow("back, then Enter, repeats the line cut short")
        << 175 << "FFF "
        << "-R" << QStringList{stop, stop, "Speak quatro"} << 5 << true << QStringList{"quatro"}
        << none;
    QTest::newRow("forward, then Enter, skips a line")
        << 175 << "FFF "
        << "+E" << QStringList{stop, stop, "Speak seis"} << 7 << true << QStringList{"seis"}
        << none;
    QTest::newRow("top, then Enter, starts again")
        << 175 << "FFF "
        << "*E" << QStringList{stop, stop, "Speak um"} << 1 << true << QStringList{"um"} << none;
    QTest::newRow("moves only pause, however often")
        << 175 << ""
        << "++-+" << QStringList{stop, stop, stop, stop} << 3 << false << none << none;
    QTest::newRow("above the top: index error, then forward reads the first line")
        << 175 << ""
        << "*-E+E"
        << QStringList{stop, stop, stop} + spokenBox("List index out of bounds (-1)") +
               QStringList{stop, stop, "Speak um"}
        << 1 << true << QStringList{"um"} << QStringList{"List index out of bounds (-1)"};
    QTest::newRow("past the end a resume speaks nothing")
        << 175 << "FFFFFFF"
        << "  " << QStringList{stop, stop} << 10 << true << none << none;
    QTest::newRow("0 then 7 while reading")
        << 175 << ""
        << "07" << QStringList{stop, "SetSpeedLevel 7", idle, "Speak dois"} << 2 << true
        << QStringList{"dois"} << none;
    QTest::newRow("9 then 9") << 175 << ""
                              << "99" << QStringList{stop, "SetSpeedLevel 99", idle, "Speak dois"}
                              << 2 << true << QStringList{"dois"} << none;
    QTest::newRow("5, forward, 3 resumes at the moved cursor")
        << 175 << ""
        << "5+3" << QStringList{stop, stop, "SetSpeedLevel 53", idle, "Speak tres"} << 4 << true
        << QStringList{"tres"} << none;
    QTest::newRow("5, Enter, 3 while reading: Enter only pauses")
        << 175 << ""
        << "5E3" << QStringList{stop, stop, "SetSpeedLevel 53", idle, "Speak dois"} << 2 << true
        << QStringList{"dois"} << none;
    QTest::newRow("5, Enter, 3 while paused: the line Enter resumed goes on")
        << 175 << " "
        << "5E3" << QStringList{stop, stop, "Speak dois", "SetSpeedLevel 53", busy} << 2 << true
        << QStringList{"dois"} << none;
    QTest::newRow("5, Enter, 3 while paused: the next line follows it")
        << 175 << " 5E3"
        << "F" << QStringList{"Speak tres"} << 4 << true << QStringList{"tres"} << none;
    QTest::newRow("after 5, Enter, 3 while paused: resume goes on after the line cut short")
        << 175 << " 5E3"
        << "  " << QStringList{stop, stop, "Speak tres"} << 4 << true << QStringList{"tres"}
        << none;
    QTest::newRow("after 5, Enter, 3 while paused: back, Enter repeats the line cut short")
        << 175 << " 5E3"
        << " -E" << QStringList{stop, stop, stop, "Speak dois"} << 2 << true << QStringList{"dois"}
        << none;
    QTest::newRow("a line lost to the sound: the first Enter reads it again")
        << 175 << "FFF"
        << "XE" << spokenBox(lost) + QStringList{stop, "Speak quatro"} << 5 << true
        << QStringList{"quatro"} << QStringList{lost};
    QTest::newRow("a line lost to the sound: back, Enter reads the one before")
        << 175 << "FFF"
        << "X-E" << spokenBox(lost) + QStringList{stop, stop, "Speak tres"} << 4 << true
        << QStringList{"tres"} << QStringList{lost};
    QTest::newRow("the first line lost to the sound: Enter reads it")
        << 175 << ""
        << "XR" << spokenBox(lost) + QStringList{stop, "Speak um"} << 1 << true << QStringList{"um"}
        << QStringList{lost};
    QTest::newRow("other keys change nothing")
        << 175 << ""
        << "aZs" << none << 1 << true << QStringList{"um"} << none;
    QTest::newRow("maximum speed, then back")
        << 175 << ""
        << "//" << QStringList{stop,           "Speed -> 175",     "MaxSpeed -> 1350",
                               "Speed -> 175", "MaxSpeed -> 1350", "Speed <- 1350",
                               stop,           "Speed -> 1350",    "MaxSpeed -> 1350",
                               "Speed <- 175"}
        << 1 << false << none << none;
    QTest::newRow("maximum speed first while already at the maximum")
        << 1350 << ""
        << "/" << QStringList{stop, "Speed -> 1350", "MaxSpeed -> 1350", "Speed <- 0"} << 1 << false
        << none << none;
}

void TestKeys::keySequences()
{
    QFETCH(int, startSpeed);
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QStringList, calls);
    QFETCH(int, nextLine);
    QFETCH(bool, reading);
    QFETCH(QStringList, withComponent);
    QFETCH(QStringList, boxes);

    ReaderFixture reader(Text, {},
                         [startSpeed](RecordingDirectSS& speech) { speech.speed = startSpeed; });
    QVERIFY(play(reader, before));
    reader.speech().calls.clear();

    QVERIFY(play(reader, keys));

    QCOMPARE(reader.speech().calls, calls);
    QCOMPARE(reader.form().NextLine, nextLine);
    QCOMPARE(reader.form().Reading, reading);
    QCOMPARE(reader.speech().withComponent, withComponent);
    QStringList shown;
    for (const ModalBoxes::Box& box : reader.boxes())
        shown << box.text;
    QCOMPARE(shown, boxes);
}

void TestKeys::failingSpeedLevelKeepsTheEntryWaiting()
{
    ReaderFixture reader(Text);
    QVERIFY(play(reader, "5"));
    reader.speech().failNext("SetSpeedLevel", "Nivel recusado");
    reader.speech().calls.clear();

    QVERIFY(play(reader, "3"));
    QCOMPARE(reader.boxes().size(), 1);
    QCOMPARE(reader.boxes().first().text, QStringLiteral("Nivel recusado."));
    QVERIFY(!reader.form().FirstDigitPending);
    QCOMPARE(reader.form().FirstDigit, '5');
    QVERIFY(reader.form().Reading);
    QCOMPARE(reader.speech().calls, QStringList({"SpeakMessage Nivel recusado.", "StopMessage"}));
    reader.speech().calls.clear();

    QVERIFY(play(reader, "4")); // still the second digit of the same entry
    QCOMPARE(reader.speech().calls,
             QStringList({"SetSpeedLevel 54", "HasTextsPending -> false", "Speak dois"}));
    QVERIFY(reader.form().FirstDigitPending);
}

void TestKeys::failingStopLeavesTheStateAlone()
{
    ReaderFixture reader(Text);
    reader.speech().failNext("StopSpeech", "Falhou");

    QVERIFY(play(reader, " "));
    QCOMPARE(reader.boxes().size(), 1);
    QVERIFY(reader.form().Reading);
    QCOMPARE(reader.form().NextLine, 1);

    QVERIFY(play(reader, "+"));
    QCOMPARE(reader.form().NextLine, 2);
}

void TestKeys::digitBeforeStartUpArmedTheEntryGivesLevelZero()
{
    ReaderFixture reader(Text, {},
                         [](RecordingDirectSS& speech) { speech.failNext("Speak", "Sem voz"); });
    QVERIFY(!reader.form().FirstDigitPending);
    reader.speech().calls.clear();

    QVERIFY(play(reader, "5"));
    QCOMPARE(reader.speech().calls,
             QStringList({"SetSpeedLevel 0", "HasTextsPending -> false", "Speak um"}));
    QVERIFY(reader.form().FirstDigitPending);
}

void TestKeys::escapeClosesTheWindow()
{
    ReaderFixture reader(Text);
    classlib::Application::instance()->showMainForm();
    QVERIFY(QTest::qWaitForWindowExposed(&reader.form()));

    QTest::keyClick(reader.form().ListBox1, Qt::Key_Escape);

    // Closing the last window ends the message loop: the built program's test shows the exit.
    QVERIFY(!reader.form().isVisible());
    QCOMPARE(reader.speech().calls, QStringList({"SetSpeedLevel 7", "Speak um"}));
}

// The decimal key goes to the remembered line, paused, whichever character the layout gives it;
// where there is none to go to, nothing moves and the voice says why (the next key silences it).
void TestKeys::rememberedPlaceKey_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("nextLine");
    QTest::addColumn<bool>("reading");

    const QString stop = QStringLiteral("StopSpeech");
    const QStringList noPlace{"SpeakMessage Nenhum ponto lembrado", "StopMessage", stop};
    QTest::newRow("keypad .: paused there, Enter reads it")
        << Stored::PlaceFive << "PE" << QStringList{stop, stop, "Speak cinco"} << 6 << true;
    QTest::newRow("keypad ,") << Stored::PlaceFive << ",E" << QStringList{stop, stop, "Speak cinco"}
                              << 6 << true;
    QTest::newRow("main keyboard .")
        << Stored::PlaceFive << ".E" << QStringList{stop, stop, "Speak cinco"} << 6 << true;
    QTest::newRow("again while paused there changes nothing")
        << Stored::PlaceFive << "PP" << QStringList{stop, stop} << 5 << false;
    QTest::newRow("nothing remembered: the next key silences the message, then does its work")
        << Stored::Nothing << "P " << noPlace << 1 << false;
    QTest::newRow("a damaged record counts as none")
        << Stored::Damaged << "P " << noPlace << 1 << false;
    QTest::newRow("remembering off: none")
        << Stored::PlaceFiveButOff << "P " << noPlace << 1 << false;
    QTest::newRow("the file changed since")
        << Stored::PlaceOfOtherContent << "P "
        << QStringList{"SpeakMessage O arquivo mudou desde a última leitura", "StopMessage", stop}
        << 1 << false;
}

void TestKeys::rememberedPlaceKey()
{
    QFETCH(Stored, stored);
    QFETCH(QString, keys);
    QFETCH(QStringList, calls);
    QFETCH(int, nextLine);
    QFETCH(bool, reading);
    const StateFolder state;
    TextFiles files;
    const QString path = files.write(Text);
    storeBefore(state, path, stored);
    if (stored == Stored::Damaged)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("the remembered place is not read: .*not a place"));

    ReaderFixture reader({path});
    reader.speech().calls.clear();
    QVERIFY(play(reader, keys));

    QCOMPARE(reader.speech().calls, calls);
    QCOMPARE(reader.form().NextLine, nextLine);
    QCOMPARE(reader.form().Reading, reading);
    QVERIFY(reader.boxes().isEmpty());
}

// The place kept as the window closes is the line a resume would read: one cut short is heard
// again from its start; after a pause it is the line Enter would have read. Line 6 ("seis") is
// remembered before the first run.
void TestKeys::placeKeptFromOneRunToTheNext_data()
{
    QTest::addColumn<QString>("firstRun");
    QTest::addColumn<QStringList>("secondRun");

    const QString stop = QStringLiteral("StopSpeech");
    const auto readsFrom = [&](const QString& text) {
        return QStringList{stop, stop, "Speak " + text};
    };
    QTest::newRow("opened and closed at once: the place stored stays") << "C" << readsFrom("seis");
    QTest::newRow("on and back to the first line: the first line") << "FF*EC" << readsFrom("um");
    QTest::newRow("cut short while reading: from its start") << "FC" << readsFrom("dois");
    QTest::newRow("moved while paused: the line moved to") << "+++C" << readsFrom("quatro");
    QTest::newRow("paused with Space: the line Enter would read next, not the one cut short")
        << "F C" << readsFrom("tres");
    QTest::newRow("back to the top, paused") << "FFF*C" << readsFrom("um");
    QTest::newRow("lost to the sound: the line lost") << "FFXC" << readsFrom("tres");
    QTest::newRow("the end reached forgets the place")
        << "FFFFFFFC" << QStringList{"SpeakMessage Nenhum ponto lembrado", "StopMessage", stop};
}

void TestKeys::placeKeptFromOneRunToTheNext()
{
    QFETCH(QString, firstRun);
    QFETCH(QStringList, secondRun);
    const StateFolder state;
    TextFiles files;
    const QString path = files.write(Text);
    state.store().store(places::storageKeyOf(QFile::encodeName(path)),
                        {places::fingerprintOf(path), 6});
    {
        ReaderFixture reader({path});
        QVERIFY(play(reader, firstRun));
    }

    ReaderFixture reader({path});
    reader.speech().calls.clear();
    QVERIFY(play(reader, "PE"));
    QCOMPARE(reader.speech().calls, secondRun);
}

// A command key never moves the list's current line (a screen reader would announce the line it
// moved to, over the reading), even to a line that begins with its character; a letter that is
// no command still does.
void TestKeys::commandKeysLeaveTheListWhereItIs_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("currentRow");
    for (const QString key : {"-", "5", " ", "/", "+", "*", "E", "R", ".", ",", "P"})
        QTest::addRow("%s", qPrintable(key)) << key << 9;
    QTest::newRow("a letter") << "s" << 6;
}

void TestKeys::commandKeysLeaveTheListWhereItIs()
{
    QFETCH(QString, key);
    QFETCH(int, currentRow);
    ReaderFixture reader(
        "- um\n5 dois\n  tres\n/ quatro\n+ cinco\n* seis\nsete\n. oito\n, nove\ndez\n");
    classlib::ListBox& list = *reader.form().ListBox1;
    list.setCurrentIndex(list.model()->index(9, 0));

    QVERIFY(play(reader, key));
    classlib::LineSearch::pool().waitForDone();
    QCoreApplication::processEvents(); // where the search's finding moves the list
    QCOMPARE(list.currentIndex().row(), currentRow);
}

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
