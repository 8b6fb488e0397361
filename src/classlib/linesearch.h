#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <vector>

namespace classlib {

class LineListModel;

// What a search found: the row, -1 for none, or why it failed.
struct LineSearchOutcome {
    int row = -1;
    QString failure;
};

// Looks, on a worker thread, for the next line of a LineListModel that starts with a text,
// as the list shows its lines: a key costs the same whatever the number of lines. The list's
// type-ahead runs on it.
//
// Only the newest search reports, and only if nothing cancelled it: each start cancels the
// search before it. The lines are never read while they change or after they go: the search
// stops, and waits for every search it started, when its model is about to be reset (as a
// LineListModel is before its lines change and as it goes) and when the LineSearch goes.
class LineSearch : public QObject {
    Q_OBJECT

public:
    explicit LineSearch(const LineListModel& model, QObject* parent = nullptr);
    ~LineSearch() override;

    // Looks for the occurrence-th line (1 for the first) starting with text, from startRow
    // on, wrapping round to just before it, ignoring case. With fewer matching lines than
    // occurrence, it goes round them again. The outcome comes later, by finished() or failed()
    // (a startRow outside the lines fails with the list's index error).
    void start(const QString& text, int startRow, int occurrence);
    // Drops the search under way: it reports nothing.
    void cancel();
    // Cancels, and waits until no search this object started runs any more.
    void stop();
    // Waits until every search this object started has ended, cancelled or not. Not while
    // paused.
    void waitForDone();

    // While paused, a search waits at its next check, so that a key being handled has the
    // processor and its caches to itself.
    void pause();
    void resume();

    // The thread searches run on, one at a time.
    static QThreadPool& pool();

signals:
    // The row found, or -1 when no line starts with the text.
    void finished(int row);
    // The search could not be made, for this reason.
    void failed(const QString& reason);

private:
    void report();

    const LineListModel& model_;
    // The last search started; it reports only while no newer start or cancel has come since,
    // which each change the current search's number.
    QFutureWatcher<LineSearchOutcome> watcher_;
    quint64 currentSearch_ = 0;
    quint64 watchedSearch_ = 0;
    // Every search that may still run, the cancelled ones too: they read the model's lines and
    // paused_, so this object waits for all of them before either goes.
    std::vector<QFuture<LineSearchOutcome>> searches_;
    std::atomic<bool> paused_ = false;
};

} // namespace classlib
