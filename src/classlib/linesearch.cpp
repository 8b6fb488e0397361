#include "classlib/linesearch.h"

#include "classlib/linelistmodel.h"
#include "text/displaytext.h"

#include <QPromise>
#include <QtConcurrent>

#include <array>

namespace classlib {

namespace {

// How often a search looks whether it has been cancelled, in lines.
constexpr int CancelCheckInterval = 256;

struct SearchRequest {
    QString text;                    // what a matching line starts with
    int startRow;                    // where to begin; the search wraps round to just before it
    int occurrence;                  // which match to stop at: 1 for the first, 2 for the second...
    const std::atomic<bool>* paused; // the search waits while it is set
};

// Whether a line starts with a text, as the list shows the line.
class LineMatcher {
public:
    LineMatcher(const text::CodePage& codePage, const QString& text)
        : codePage_(codePage)
        , text_(text)
    {
        QByteArray ascii;
        for (int byte = 1; byte < 0x80; ++byte)
            ascii += char(byte);
        asciiReadsAsAscii_ = codePage.toUnicode(ascii) == QString::fromLatin1(ascii);
        const QChar first = text.isEmpty() ? QChar() : text.front().toCaseFolded();
        for (std::size_t byte = 0; byte < firstByteMatches_.size(); ++byte)
            firstByteMatches_[byte] = QChar(char16_t(byte)).toCaseFolded() == first;
    }

    bool matches(QByteArrayView line) const
    {
        if (line.isEmpty())
            return false;
        // Where ASCII bytes read as ASCII, a line starting with an ASCII byte starts with that
        // character: most lines are decided without being decoded.
        const auto firstByte = static_cast<unsigned char>(line.front());
        if (asciiReadsAsAscii_ && firstByte < 0x80 && !firstByteMatches_[firstByte])
            return false;
        return text::displayText(codePage_, line).startsWith(text_, Qt::CaseInsensitive);
    }

private:
    const text::CodePage& codePage_;
    QString text_;
    bool asciiReadsAsAscii_ = false;
    std::array<bool, 128> firstByteMatches_{};
};

int findRow(const QPromise<LineSearchOutcome>& promise, const text::TextLines& lines,
            const LineMatcher& matcher, const SearchRequest& search)
{
    const int count = lines.count();
    std::vector<int> matches; // in the order found, up to the occurrence asked for
    int row = search.startRow;
    for (int step = 0; step < count; ++step) {
        if (step % CancelCheckInterval == 0) {
            search.paused->wait(true);
            if (promise.isCanceled())
                return -1;
        }
        if (matcher.matches(lines.at(row))) {
            matches.push_back(row);
            if (int(matches.size()) == search.occurrence)
                return row;
        }
        row = row + 1 == count ? 0 : row + 1;
    }
    // Fewer matching lines than the key was typed: it goes round them again.
    if (matches.empty())
        return -1;
    return matches[std::size_t(search.occurrence - 1) % matches.size()];
}

// Runs on a worker thread. It only reads the lines and the code page, which stay unchanged
// until the LineSearch has waited for it. A failure is handed back in the outcome, so that
// waiting for a cancelled search never throws.
void searchLines(QPromise<LineSearchOutcome>& promise, const text::TextLines* lines,
                 const text::CodePage* codePage, const SearchRequest& search)
{
    LineSearchOutcome outcome;
    try {
        outcome.row = findRow(promise, *lines, LineMatcher(*codePage, search.text), search);
    } catch (const std::exception& failure) {
        outcome.failure = QString::fromUtf8(failure.what());
    }
    promise.addResult(outcome);
}

} // namespace

LineSearch::LineSearch(const LineListModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
{
    connect(&watcher_, &QFutureWatcherBase::finished, this, &LineSearch::report);
    // The search reads the model's lines: they may only change once it has stopped.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &LineSearch::stop);
}

LineSearch::~LineSearch()
{
    stop();
}

// One search at a time, on a thread of its own. It runs at the normal priority: at a lower
// one it could be left holding its result's lock while the GUI thread waits for it.
QThreadPool& LineSearch::pool()
{
    struct OneThread : QThreadPool {
        OneThread() { setMaxThreadCount(1); }
    };
    static OneThread pool;
    return pool;
}

void LineSearch::start(const QString& text, int startRow, int occurrence)
{
    cancel();
    watchedSearch_ = currentSearch_;
    const QFuture<LineSearchOutcome> search =
        QtConcurrent::run(&pool(), searchLines, &model_.lines(), &model_.codePage(),
                          SearchRequest{text, startRow, occurrence, &paused_});
    std::erase_if(searches_,
                  [](const QFuture<LineSearchOutcome>& earlier) { return earlier.isFinished(); });
    searches_.push_back(search);
    watcher_.setFuture(search);
}

void LineSearch::report()
{
    if (watchedSearch_ != currentSearch_ || watcher_.future().resultCount() == 0)
        return; // cancelled, or a newer search started since
    const LineSearchOutcome outcome = watcher_.result();
    if (!outcome.failure.isEmpty())
        emit failed(outcome.failure);
    else
        emit finished(outcome.row);
}

void LineSearch::cancel()
{
    ++currentSearch_;
    for (QFuture<LineSearchOutcome>& search : searches_)
        search.cancel();
}

void LineSearch::stop()
{
    cancel();
    resume(); // a cancelled search goes on to its next check, where it ends
    waitForDone();
}

void LineSearch::waitForDone()
{
    for (QFuture<LineSearchOutcome>& search : searches_)
        search.waitForFinished();
    searches_.clear();
}

void LineSearch::pause()
{
    paused_ = true;
}

void LineSearch::resume()
{
    paused_ = false;
    paused_.notify_all();
}

} // namespace classlib
