// Start-up and the line advance, through the real window and event loop, with the recording
// speech component.

#include "readerfixture.h"
#include "speechlog.h"

#include "classlib/guard.h"
#include "logging/categories.h"

#include <QLoggingCategory>
#include <QTest>

namespace {

// Runs the line advance as the reader runs it itself to start or resume reading, with no
// text finished, in the guard that every handler runs in.
void advanceByHand(ReaderFixture& reader)
{
    TForm1& form = reader.form();
    // The handler is called directly, past the component, so no text counts as finished. The guard
    // matters when the handler throws: the error then ends up in a message box, which
    // cursorBelowZeroShowsIndexError relies on, instead of leaving the test function as an
    // exception.
    classlib::runGuarded([&form] { form.DirectSS1TextDataDone(&form, 0, 0, 0); });
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void startsReading_data();
    void startsReading();
    void windowIsBuiltFromItsDefinition();
    void failingSpeedLevelStopsStartUpBeforeLoading();
    void failingSpeakLeavesCursorAndSpeedEntryUnarmed();
    void componentWithoutIDirectSSFailsItsFirstOperation();
    void lineAdvance_data();
    void lineAdvance();
    void cursorBelowZeroShowsIndexError_data();
    void cursorBelowZeroShowsIndexError();
    void logsEveryCallOnTheComponent();
};

// A row gives the file's bytes, the arguments that follow the file name, the complete list of
// calls expected on the component and the cursor afterwards. The cursor names the next line to
// look at, so after a Speak it stands one past the line handed over.
void TestStartup::startsReading_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("nextLine");

    const QByteArrayList none;
    QTest::newRow("first line") << QByteArray("A\nB\n") << none
                                << QStringList{"SetSpeedLevel 7", "Speak A"} << 1;
    // LF, CR LF and CR each end one line, so rows 0 to 2 are empty, A is row 3 and the cursor
    // stops at 4. Taking CR LF for two ends would give 5.
    QTest::newRow("empty lines first, every end of line")
        << QByteArray("\n\r\n\rA\n") << none << QStringList{"SetSpeedLevel 7", "Speak A"} << 4;
    // Only a line of length zero is skipped. Three blanks go to the component unchanged, hence the
    // four spaces after Speak in the log.
    QTest::newRow("line of blanks is not empty")
        << QByteArray("   \nB") << none << QStringList{"SetSpeedLevel 7", "Speak    "} << 1;
    // The advance steps the cursor at least once, even with no lines at all: 0 becomes 1. The
    // three empty lines of the next row take it to 3, where it stops at the line count.
    QTest::newRow("empty file") << QByteArray() << none << QStringList{"SetSpeedLevel 7"} << 1;
    QTest::newRow("only empty lines")
        << QByteArray("\n\n\n") << none << QStringList{"SetSpeedLevel 7"} << 3;
    // The length is passed because a plain literal would be cut at the NUL. Only the line end
    // before the NUL is loaded, which makes one empty line, no Speak and a cursor of 1.
    QTest::newRow("text stops at NUL")
        << QByteArray("\n\0A\n", 4) << none << QStringList{"SetSpeedLevel 7"} << 1;
    // The byte E1 followed by a blank is not valid UTF-8, so the text is read as Windows text. The
    // next row spells the same letter as the valid pair C3 A1.
    QTest::newRow("Windows text read as such")
        << QByteArray("ol\xe1 cora\xe7\xe3o\n") << none
        << QStringList{"SetSpeedLevel 7", QString::fromUtf8("Speak olá coração")} << 1;
    QTest::newRow("UTF-8 text") << QByteArray("ol\xc3\xa1\n") << none
                                << QStringList{"SetSpeedLevel 7", QString::fromUtf8("Speak olá")}
                                << 1;
    QTest::newRow("level with a leading blank") << QByteArray("A") << QByteArrayList{" 12"}
                                                << QStringList{"SetSpeedLevel 12", "Speak A"} << 1;
    QTest::newRow("level not a number") << QByteArray("A") << QByteArrayList{"abc"}
                                        << QStringList{"SetSpeedLevel 7", "Speak A"} << 1;
    // The dollar sign marks a hexadecimal number: 1F is 1 * 16 + 15 = 31.
    QTest::newRow("hexadecimal level") << QByteArray("A") << QByteArrayList{"$1F"}
                                       << QStringList{"SetSpeedLevel 31", "Speak A"} << 1;
    // The reader hands on a number as it stands, -3 here and 150 in the next row; it does not
    // limit the level itself.
    QTest::newRow("level out of the keyboard's range")
        << QByteArray("A") << QByteArrayList{"-3"} << QStringList{"SetSpeedLevel -3", "Speak A"}
        << 1;
    QTest::newRow("third argument changes nothing")
        << QByteArray("A") << QByteArrayList{"150", "99"}
        << QStringList{"SetSpeedLevel 150", "Speak A"} << 1;
}

void TestStartup::startsReading()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, arguments);
    QFETCH(QStringList, calls);
    QFETCH(int, nextLine);

    // Start-up has run by the time the constructor returns, so its results can be compared at
    // once.
    ReaderFixture reader(text, arguments);

    QCOMPARE(reader.speech().calls, calls);
    QCOMPARE(reader.form().NextLine, nextLine);
    QVERIFY(reader.form().Reading);
    QVERIFY(reader.form().FirstDigitPending);
    QVERIFY(reader.boxes().isEmpty());
}

void TestStartup::windowIsBuiltFromItsDefinition()
{
    ReaderFixture reader("um\ndois\n\ntres");
    TForm1& form = reader.form();

    QCOMPARE(form.windowTitle(), QStringLiteral("Lorvik SAPI"));
    QCOMPARE(form.ListBox1->geometry(), QRect(0, 0, 297, 193));
    // The empty third line keeps its row. Empty lines are passed over when reading, not when
    // loading, so a row number is also the line's place in the file.
    QCOMPARE(form.ListBox1->model()->rowCount(), 4);
    QCOMPARE(form.ListBox1->model()->index(1, 0).data().toString(), QStringLiteral("dois"));
    // isHidden() tells that the widget itself was hidden. isVisible() would be false for any child
    // here, since the window is not shown yet.
    QVERIFY(form.DirectSS1->isHidden());
    QVERIFY(!form.isVisible()); // start-up runs before the window is first shown

    classlib::Application::instance()->showMainForm();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The window's own focusWidget() is asked because it answers even when the window system has
    // not made the window active.
    QCOMPARE(form.focusWidget(), form.ListBox1);
    QVERIFY(!form.ListBox1->currentIndex().isValid() ||
            !form.ListBox1->selectionModel()->hasSelection()); // the reader selects nothing
}

void TestStartup::failingSpeedLevelStopsStartUpBeforeLoading()
{
    // The function gets the component before start-up uses it, so a failure can be arranged for
    // the very first call.
    ReaderFixture reader("A\nB\n", {}, [](RecordingDirectSS& speech) {
        speech.failNext("SetSpeedLevel", "Motor de fala parado");
    });

    QCOMPARE(reader.boxes().size(), 1);
    QCOMPARE(reader.boxes().first().icon, QMessageBox::Critical);
    // The caption is the running program's name.
    QCOMPARE(reader.boxes().first().caption, QStringLiteral("tst_startup"));
    // The error was raised without a full stop; the box adds one, and the same completed text is
    // spoken.
    QCOMPARE(reader.boxes().first().text, QStringLiteral("Motor de fala parado."));
    QCOMPARE(reader.form().ListBox1->items().count(), 0);
    // The failed SetSpeedLevel is absent because the recorder does not list a call that it was
    // told to fail.
    QCOMPARE(reader.speech().calls,
             QStringList({"SpeakMessage Motor de fala parado.", "StopMessage"}));
    QCOMPARE(reader.form().NextLine, 0);
    QVERIFY(!reader.form().Reading);
    QVERIFY(!reader.form().FirstDigitPending);
}

void TestStartup::failingSpeakLeavesCursorAndSpeedEntryUnarmed()
{
    // Row 0 is empty, so the cursor moves to 1 and the Speak of A fails there. The cursor moves
    // past a line only after its Speak has succeeded, so it stays at 1 and not 2.
    ReaderFixture reader("\nA\nB\n", {},
                         [](RecordingDirectSS& speech) { speech.failNext("Speak", "Sem voz"); });

    QCOMPARE(reader.boxes().size(), 1);
    QCOMPARE(reader.boxes().first().text, QStringLiteral("Sem voz."));
    QCOMPARE(reader.form().ListBox1->items().count(), 3);
    QCOMPARE(reader.form().NextLine, 1); // on the line whose hand-over failed
    // Reading is set before the first line is handed over and FirstDigitPending only after it, so
    // a failing Speak separates the two.
    QVERIFY(reader.form().Reading);
    QVERIFY(!reader.form().FirstDigitPending);
}

void TestStartup::componentWithoutIDirectSSFailsItsFirstOperation()
{
    // The component is still created; what fails is the first call that needs the interface. That
    // call sets the speed level, which comes before loading, so the list stays empty.
    ReaderFixture reader("A\n", {},
                         [](RecordingDirectSS& speech) { speech.providesIDirectSS = false; });

    QCOMPARE(reader.boxes().size(), 1);
    QCOMPARE(reader.boxes().first().text, QStringLiteral("Interface not supported."));
    QCOMPARE(reader.form().ListBox1->items().count(), 0);
}

void TestStartup::lineAdvance_data()
{
    QTest::addColumn<QByteArray>("text");
    // Texts the component finishes one after the other, then advances with nothing spoken.
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("byHand");
    QTest::addColumn<QStringList>("spoken");
    QTest::addColumn<int>("nextLine");
    QTest::addColumn<int>("marked"); // the row marked in the list: the last line handed over

    // Start-up speaks A and leaves the cursor at 1. Finishing A passes rows 1 and 2, speaks B from
    // row 3 and gives 4; finishing B finds nothing and gives 5, while the mark stays on row 3.
    QTest::newRow("A, empty, empty, B")
        << QByteArray("A\n\n\nB") << 2 << 0 << QStringList{"A", "B"} << 5 << 3;
    QTest::newRow("A, empty") << QByteArray("A\n\n") << 1 << 0 << QStringList{"A"} << 2 << 0;
    // Start-up gives 1 and each of the three advances adds one, so the cursor goes on past the end
    // without an error. No line was handed over, so the marked row is -1.
    QTest::newRow("empty list") << QByteArray() << 0 << 3 << QStringList{} << 4 << -1;
    QTest::newRow("blanks, then text")
        << QByteArray("   \nB") << 1 << 0 << QStringList{"   ", "B"} << 2 << 1;
    QTest::newRow("to the end and past it") << QByteArray("um\r\n\r\ndois\rtres\n") << 3 << 1
                                            << QStringList{"um", "dois", "tres"} << 6 << 3;
}

void TestStartup::lineAdvance()
{
    QFETCH(QByteArray, text);
    QFETCH(int, finished);
    QFETCH(int, byHand);
    QFETCH(QStringList, spoken);
    QFETCH(int, nextLine);
    QFETCH(int, marked);

    // Start-up has already made the first advance, so the loops below only add to it.
    ReaderFixture reader(text);
    for (int i = 0; i < finished; ++i)
        QVERIFY(reader.finishText());
    for (int i = 0; i < byHand; ++i)
        advanceByHand(reader);

    QCOMPARE(reader.spoken(), spoken);
    QCOMPARE(reader.form().NextLine, nextLine);
    QCOMPARE(reader.form().ListBox1->markedRow(), marked);
    QVERIFY(reader.boxes().isEmpty());
}

void TestStartup::cursorBelowZeroShowsIndexError_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("no lines") << QByteArray();
    QTest::newRow("one line") << QByteArray("A");
    QTest::newRow("three lines") << QByteArray("A\nB\nC\n");
}

void TestStartup::cursorBelowZeroShowsIndexError()
{
    QFETCH(QByteArray, text);
    ReaderFixture reader(text);
    // A copy taken after start-up, so that the comparison at the end shows just what the failing
    // advance added.
    const QStringList callsBefore = reader.speech().calls;

    reader.form().NextLine = -1;
    advanceByHand(reader);

    QCOMPARE(reader.boxes().size(), 1);
    QCOMPARE(reader.boxes().first().icon, QMessageBox::Critical);
    // ")" comes before "." in the character table, so no full stop is added.
    QCOMPARE(reader.boxes().first().text, QStringLiteral("List index out of bounds (-1)"));
    // The line is fetched before the cursor moves, so the error leaves the cursor where it was.
    QCOMPARE(reader.form().NextLine, -1);
    QCOMPARE(reader.speech().calls,
             callsBefore +
                 QStringList({"SpeakMessage List index out of bounds (-1)", "StopMessage"}));
}

namespace {

// Qt takes a plain function as message handler, which cannot capture anything, so the log and the
// earlier handler are kept outside the test.
QStringList speechLog;
QtMessageHandler handlerBeforeLogging = nullptr;

void keepSpeechLog(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Messages of other categories go on to the earlier handler, so warnings and the test's own
    // output are not swallowed.
    if (QByteArrayView(context.category) == testsupport::speechCategory)
        speechLog << text;
    else
        handlerBeforeLogging(type, context, text);
}

} // namespace

void TestStartup::logsEveryCallOnTheComponent()
{
    QLoggingCategory::setFilterRules(testsupport::speechLogRule());
    handlerBeforeLogging = qInstallMessageHandler(keepSpeechLog);
    speechLog.clear();
    {
        // The fixture ends with this block, while the handler is still installed, so calls logged
        // during its destruction would show up in the comparison too.
        ReaderFixture reader("A\n\nB\n", {"9"});
        QVERIFY(reader.finishText());
    }
    qInstallMessageHandler(handlerBeforeLogging);
    QLoggingCategory::setFilterRules(QString());

    // The event is logged between the two Speak calls because B is handed over in answer to it;
    // the empty line leaves no entry.
    QCOMPARE(speechLog,
             QStringList({"SetSpeedLevel 9", "Speak \"A\"", "TextDataDone", "Speak \"B\""}));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
