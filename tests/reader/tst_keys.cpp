// The listener's keys, typed into the real window, against the recording speech component.

#include "keysequences.h"
#include "readerfixture.h"

#include "classlib/linesearch.h"

#include <QTest>

using namespace keysequences;

// Checks how typed keys become calls on the speech component and changes to the form's reading
// state. keySequences_data feeds keySequences one row at a time: a start speed, keys that lead up
// to a situation, the keys under test, and what must hold after them. The other tests make a
// single speech call fail, close the window, or watch the list's current row. Each test run builds
// its own ReaderFixture, so no state passes from one row to the next.
class TestKeys : public QObject {
    Q_OBJECT

private slots:
    void keySequences_data();
    void keySequences();
    void failingSpeedLevelKeepsTheEntryWaiting();
    void failingStopLeavesTheStateAlone();
    void digitBeforeStartUpArmedTheEntryGivesLevelZero();
    void escapeClosesTheWindow();
    void commandKeysLeaveTheListWhereItIs_data();
    void commandKeysLeaveTheListWhereItIs();
};

// nextLine is the zero-based index of the line to speak next. The rows put um at 0 and dois at 1
// but tres at 3: index 2 is passed over without a Speak, which is why "Speak tres" goes with 4,
// not 3.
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
    // The lead-up cuts quatro short with the cursor at 5. Back makes it 4, which is quatro's own
    // index, so the resume speaks quatro again and the cursor returns to 5.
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
    // The top key sets the cursor to 0 and back lowers it to -1; the error comes only when Enter
    // tries to read there. The cursor stays at -1 after the box, so forward makes it 0 and Enter
    // reads um.
    QTest::newRow("above the top: index error, then forward reads the first line")
        << 175 << ""
        << "*-E+E"
        << QStringList{stop, stop, stop} + spokenBox("List index out of bounds (-1)") +
               QStringList{stop, stop, "Speak um"}
        << 1 << true << QStringList{"um"} << QStringList{"List index out of bounds (-1)"};
    // The resume still sets Reading, though nothing is left to hand over and the cursor stays at
    // 10.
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
    // Moving does not drop a half-typed entry: forward takes the cursor from 1 to 2, and 3 still
    // completes 53.
    QTest::newRow("5, forward, 3 resumes at the moved cursor")
        << 175 << ""
        << "5+3" << QStringList{stop, stop, "SetSpeedLevel 53", idle, "Speak tres"} << 4 << true
        << QStringList{"tres"} << none;
    // A first digit silences the speech but leaves Reading set, so Enter takes this for a pause.
    // The second digit then resumes at the unmoved cursor, 1.
    QTest::newRow("5, Enter, 3 while reading: Enter only pauses")
        << 175 << ""
        << "5E3" << QStringList{stop, stop, "SetSpeedLevel 53", idle, "Speak dois"} << 2 << true
        << QStringList{"dois"} << none;
    // Here Enter really resumes, so dois is already with the component when 3 completes the entry.
    // HasTextsPending answers true and no second Speak follows, which would otherwise queue
    // another line behind dois.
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
    // Losing a line moves the cursor back onto it, from 5 to 4, so Enter alone repeats it. After
    // an ordinary pause the cursor stays past the line cut short.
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
    // The first press finds 175 below 1350, keeps 175 and sets the maximum; the second finds the
    // speed at the maximum and puts 175 back. Both presses pause the reading.
    QTest::newRow("maximum speed, then back")
        << 175 << ""
        << "//" << QStringList{stop,           "Speed -> 175",     "MaxSpeed -> 1350",
                               "Speed -> 175", "MaxSpeed -> 1350", "Speed <- 1350",
                               stop,           "Speed -> 1350",    "MaxSpeed -> 1350",
                               "Speed <- 175"}
        << 1 << false << none << none;
    // No earlier speed has been kept yet, so the value put back is 0.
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

    // The lambda sets up the component before start-up speaks the first line, so the reader never
    // sees another start speed.
    ReaderFixture reader(Text, {},
                         [startSpeed](RecordingDirectSS& speech) { speech.speed = startSpeed; });
    QVERIFY(play(reader, before));
    // Drops the calls of start-up and of the lead-up. What is with the component is kept, so a row
    // may expect no calls and still find um there.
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
    // The flag reads the other way round from what one might expect: true means the next digit
    // starts an entry, false that the second digit is awaited.
    QVERIFY(!reader.form().FirstDigitPending);
    QCOMPARE(reader.form().FirstDigit, '5');
    QVERIFY(reader.form().Reading);
    // The refused SetSpeedLevel leaves no entry among the calls, and no line is spoken after it.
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

    // failNext spoils one call only, so this stop succeeds and the cursor moves from 1 to 2.
    QVERIFY(play(reader, "+"));
    QCOMPARE(reader.form().NextLine, 2);
}

void TestKeys::digitBeforeStartUpArmedTheEntryGivesLevelZero()
{
    // The entry is armed only after the first line has been handed over, so a Speak that fails at
    // start-up leaves it unarmed.
    ReaderFixture reader(Text, {},
                         [](RecordingDirectSS& speech) { speech.failNext("Speak", "Sem voz"); });
    QVERIFY(!reader.form().FirstDigitPending);
    reader.speech().calls.clear();

    QVERIFY(play(reader, "5"));
    // The 5 is taken as a second digit with no first one before it, and the level comes out as 0,
    // not 5. The failed line was not counted as read, so um is spoken again.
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
    // The calls are not cleared in this test, so these are start-up's own two: closing the window
    // adds no StopSpeech.
    QCOMPARE(reader.speech().calls, QStringList({"SetSpeedLevel 7", "Speak um"}));
}

// A command key never moves the list's current line (a screen reader would announce the line it
// moved to, over the reading), even to a line that begins with its character; a letter that is
// no command still does.
void TestKeys::commandKeysLeaveTheListWhereItIs_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("currentRow");
    // Row 9 is where the test puts the current line, so these keys must leave it there.
    for (const QString key : {"-", "5", " ", "/", "+", "*", "E", "R", ".", ",", "P"})
        QTest::addRow("%s", qPrintable(key)) << key << 9;
    QTest::newRow("a letter") << "s" << 6;
}

void TestKeys::commandKeysLeaveTheListWhereItIs()
{
    QFETCH(QString, key);
    QFETCH(int, currentRow);
    // Each command character that can begin a line has one here, in rows 0 to 5, 7 and 8, so a key
    // wrongly passed on to the list's search would have somewhere to go. Only row 6, "sete",
    // begins with s.
    ReaderFixture reader(
        "- um\n5 dois\n  tres\n/ quatro\n+ cinco\n* seis\nsete\n. oito\n, nove\ndez\n");
    classlib::ListBox& list = *reader.form().ListBox1;
    list.setCurrentIndex(list.model()->index(9, 0));

    QVERIFY(play(reader, key));
    // The search runs on a pool thread and its result arrives as an event. Without this wait and
    // the event processing after it, the row could be compared before a wrong move had happened,
    // and the command keys would pass unproved.
    classlib::LineSearch::pool().waitForDone();
    QCoreApplication::processEvents(); // where the search's finding moves the list
    QCOMPARE(list.currentIndex().row(), currentRow);
}

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
