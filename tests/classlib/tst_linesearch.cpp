/*
 * Checks that a search for a line by its opening characters reports the right row, and that it
 * reports nothing once it is stale. Data tables feed findsTheLine and reportsNothingStale; a text,
 * a start row and an occurrence go to start(), and a row comes back through finished or a message
 * through failed. Outcomes arrive through the event loop, so each test lets events run before it
 * counts signals. Pausing a search before starting it holds it at a known point, where a test can
 * act on it while it is pending.
 */
#include "classlib/linelistmodel.h"
#include "classlib/linesearch.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using classlib::LineListModel;
using classlib::LineSearch;
using namespace Qt::StringLiterals;

namespace {

// Rows 0 to 10; row 10 is in Windows-1252, the others are ASCII or UTF-8.
const QByteArray Lines = "alpha\nbeta\ngamma\nBanana\ndelta\nbravo\n5 cinco\n50 cinquenta\n"
                         "a\xC3\xA7\xC3\xA3o\n\xC3\x81"
                         "baco\n\xC9poca\n";

// The table carries these as int, and reportsNothingStale casts them back for its switch.
enum Interruption {
    Cancel,
    CancelOnceEnded,
    Stop,
    NewerSearch,
    LinesChange,
    ModelGoes,
    SearchGoes
};

} // namespace

class LineSearchTest : public QObject {
    Q_OBJECT

private slots:
    void findsTheLine_data();
    void findsTheLine();
    void reportsAFailure();
    void waitsWhilePaused();
    void reportsNothingStale_data();
    void reportsNothingStale();
};

void LineSearchTest::findsTheLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("expectedRow");

    QTest::newRow("first match") << u"b"_s << 0 << 1 << 1;
    QTest::newRow("from the start row itself") << u"b"_s << 1 << 1 << 1;
    QTest::newRow("any case") << u"b"_s << 2 << 1 << 3;
    QTest::newRow("several characters") << u"BR"_s << 0 << 1 << 5;
    QTest::newRow("second occurrence") << u"b"_s << 0 << 2 << 3;
    // Only the start of a line counts: b opens rows 1, 3 and 5, while row 9 merely contains one.
    // The fourth occurrence therefore goes round to row 1; matching inside lines would give 9.
    QTest::newRow("more occurrences than matches go round") << u"b"_s << 0 << 4 << 1;
    QTest::newRow("wraps round") << u"al"_s << 5 << 1 << 0;
    QTest::newRow("UTF-8 line") << u"a\u00E7"_s << 0 << 1 << 8;
    QTest::newRow("accented text, any case") << u"\u00E1"_s << 0 << 1 << 9;
    QTest::newRow("Windows-1252 line") << u"\u00E9p"_s << 0 << 1 << 10;
    QTest::newRow("digit") << u"5"_s << 0 << 1 << 6;
    // Finding nothing is an ordinary outcome: -1 comes through finished, and failed stays silent.
    QTest::newRow("no such line") << u"z"_s << 2 << 1 << -1;
}

void LineSearchTest::findsTheLine()
{
    QFETCH(QString, text);
    QFETCH(int, startRow);
    QFETCH(int, occurrence);
    QFETCH(int, expectedRow);

    LineListModel model;
    model.setText(Lines);
    LineSearch search(model);
    QSignalSpy finished(&search, &LineSearch::finished);
    QSignalSpy failed(&search, &LineSearch::failed);

    search.start(text, startRow, occurrence);
    QVERIFY(finished.wait());
    QCOMPARE(finished.takeFirst().at(0).toInt(), expectedRow);
    QCOMPARE(failed.count(), 0);
}

void LineSearchTest::reportsAFailure()
{
    LineListModel model;
    model.setText(Lines);
    LineSearch search(model);
    QSignalSpy finished(&search, &LineSearch::finished);
    QSignalSpy failed(&search, &LineSearch::failed);

    // What the worker thread meets comes back as a signal, not as a crash or silence.
    search.start(u"a"_s, 11, 1);
    // The last row is 10, so the start row 11 is the first one out of range.
    QVERIFY(failed.wait());
    QCOMPARE(failed.takeFirst().at(0).toString(), u"List index out of bounds (11)"_s);
    QCOMPARE(finished.count(), 0);
}

void LineSearchTest::waitsWhilePaused()
{
    LineListModel model;
    model.setText(Lines);
    LineSearch search(model);
    QSignalSpy finished(&search, &LineSearch::finished);

    search.pause();
    search.start(u"b"_s, 0, 1);
    // qWait keeps the event loop running, so a search that ignored the pause would have its
    // outcome counted below.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    search.resume();
    QVERIFY(finished.wait());
    QCOMPARE(finished.takeFirst().at(0).toInt(), 1);
}

void LineSearchTest::reportsNothingStale_data()
{
    QTest::addColumn<int>("interruption");
    QTest::addColumn<QList<int>>("reported");

    QTest::newRow("cancelled") << int(Cancel) << QList<int>{};
    QTest::newRow("cancelled once ended, before it reports")
        << int(CancelOnceEnded) << QList<int>{};
    QTest::newRow("stopped") << int(Stop) << QList<int>{};
    QTest::newRow("a newer search") << int(NewerSearch) << QList<int>{2};
    QTest::newRow("the lines change") << int(LinesChange) << QList<int>{};
    QTest::newRow("the model goes") << int(ModelGoes) << QList<int>{};
    QTest::newRow("the search goes") << int(SearchGoes) << QList<int>{};
}

// A search is interrupted while it waits for a key being handled, before it has read a line,
// or once it has ended but before its outcome is delivered. What it would find is stale: it
// reports nothing, and nothing waits for ever.
void LineSearchTest::reportsNothingStale()
{
    QFETCH(int, interruption);
    QFETCH(QList<int>, reported);

    // Held by pointer so that a case can destroy either one halfway through the test.
    auto model = std::make_unique<LineListModel>();
    model->setText(Lines);
    auto search = std::make_unique<LineSearch>(*model);
    QSignalSpy finished(search.get(), &LineSearch::finished);
    QSignalSpy failed(search.get(), &LineSearch::failed);

    // The pause has to come before start(), or the worker could read lines before the
    // interruption.
    search->pause();
    search->start(u"b"_s, 0, 1);
    switch (Interruption(interruption)) {
    case Cancel:
        search->cancel();
        break;
    case CancelOnceEnded:
        // The search runs to its end here, but no events are processed before cancel(), so its
        // outcome is still undelivered.
        search->resume();
        search->waitForDone();
        search->cancel();
        break;
    case Stop:
        search->stop();
        break;
    case NewerSearch:
        // The new search finds gamma in row 2, while the old one would have given row 1, so the
        // reported list tells them apart.
        search->start(u"g"_s, 0, 1);
        break;
    case LinesChange:
        // Both texts have a line starting with b, row 1 before and row 0 now, so an outcome from
        // either would show.
        model->setText("bis\nbis\n");
        break;
    case ModelGoes:
        model.reset();
        break;
    case SearchGoes:
        search.reset();
        break;
    }
    // The pause must end before the wait, which could otherwise last for ever. After SearchGoes
    // the pointer is null.
    if (search) {
        search->resume();
        search->waitForDone();
    }
    QCoreApplication::processEvents(); // what the searches' ends posted

    QList<int> rows;
    for (const QList<QVariant>& signal : std::as_const(finished))
        rows << signal.at(0).toInt();
    QCOMPARE(rows, reported);
    QCOMPARE(failed.count(), 0);
}

QTEST_GUILESS_MAIN(LineSearchTest)
#include "tst_linesearch.moc"
