#include "classlib/linelistview.h"

#include "classlib/text/error.h"
#include "classlib/guard.h"
#include "classlib/linelistmodel.h"
#include "classlib/text/displaytext.h"

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QPromise>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <vector>

namespace classlib {

namespace {

// How often a search looks whether it has been cancelled, in lines.
constexpr int CancelCheckInterval = 256;

struct LineSearch {
    QString text;   // what a matching line starts with
    int startRow;   // where to begin; the search wraps round to just before it
    int occurrence; // which match to stop at: 1 for the first, 2 for the second...
    const std::atomic<bool>* keyInHand; // the search waits while it is set
};

// Whether a line starts with a text, as the list shows the line.
class LineMatcher {
public:
    LineMatcher(const CodePage& codePage, const QString& text)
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
        return displayText(codePage_, line).startsWith(text_, Qt::CaseInsensitive);
    }

private:
    const CodePage& codePage_;
    QString text_;
    bool asciiReadsAsAscii_ = false;
    std::array<bool, 128> firstByteMatches_{};
};

int findRow(const QPromise<LineSearchOutcome>& promise, const TextLines& lines,
            const LineMatcher& matcher, const LineSearch& search)
{
    const int count = lines.count();
    std::vector<int> matches; // in the order found, up to the occurrence asked for
    int row = search.startRow;
    for (int step = 0; step < count; ++step) {
        if (step % CancelCheckInterval == 0) {
            search.keyInHand->wait(true);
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
// until the view has waited for it. A failure is handed back in the outcome, so that
// waiting for a cancelled search never throws.
void searchLines(QPromise<LineSearchOutcome>& promise, const TextLines* lines,
                 const CodePage* codePage, const LineSearch& search)
{
    LineSearchOutcome outcome;
    try {
        outcome.row = findRow(promise, *lines, LineMatcher(*codePage, search.text), search);
    } catch (const std::exception& failure) {
        outcome.failure = QString::fromUtf8(failure.what());
    }
    promise.addResult(outcome);
}

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

} // namespace

LineListView::LineListView(QWidget* parent)
    : QAbstractItemView(parent)
{
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // long lines are elided
    connect(&search_, &QFutureWatcherBase::finished, this, &LineListView::showSearchOutcome);
}

LineListView::~LineListView()
{
    // The model may outlive this part of the view (a child model is deleted by ~QWidget).
    disconnectFromModel();
    stopSearch();
}

void LineListView::setModel(QAbstractItemModel* model)
{
    stopSearch();
    disconnectFromModel();
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    // The search reads the model's lines: they may only change once it has stopped.
    modelConnections_ << connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                                 &LineListView::stopSearch);
    modelConnections_ << connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        updateGeometries();
        viewport()->update();
    });
}

void LineListView::disconnectFromModel()
{
    for (const QMetaObject::Connection& connection : std::as_const(modelConnections_))
        disconnect(connection);
    modelConnections_.clear();
}

int LineListView::rowHeight() const
{
    // Measuring the font loads the font database, which takes longer than everything else
    // the window does before the reader starts speaking: it waits until a row is laid out.
    return rowHeight_ > 0 ? rowHeight_ : std::max(1, fontMetrics().lineSpacing());
}

void LineListView::setRowHeight(int pixels)
{
    rowHeight_ = std::max(1, pixels);
    updateGeometries();
    viewport()->update();
}

int LineListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int LineListView::topRow() const
{
    return verticalScrollBar()->value();
}

int LineListView::fullyVisibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

QModelIndex LineListView::rowIndex(qint64 row) const
{
    if (!model() || row < 0 || row >= rowCount())
        return {};
    return model()->index(int(row), 0, rootIndex());
}

QRect LineListView::rowRect(qint64 row) const
{
    // Rows far off screen get a place far off screen, without overflowing int.
    constexpr qint64 FarAway = qint64(1) << 24;
    const qint64 y = std::clamp<qint64>((row - topRow()) * rowHeight(), -FarAway, FarAway);
    return QRect(0, int(y), viewport()->width(), rowHeight());
}

QRect LineListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()
        || index.column() != 0)
        return {};
    return rowRect(index.row());
}

void LineListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    const qint64 row = index.row();
    const qint64 top = topRow();
    const qint64 visible = fullyVisibleRows();
    qint64 newTop = top;
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            newTop = row;
        else if (row >= top + visible)
            newTop = row - visible + 1;
        break;
    case PositionAtTop:
        newTop = row;
        break;
    case PositionAtBottom:
        newTop = row - visible + 1;
        break;
    case PositionAtCenter:
        newTop = row - visible / 2;
        break;
    }
    verticalScrollBar()->setValue(clampToInt(newTop)); // the scroll bar keeps it in range
}

QModelIndex LineListView::indexAt(const QPoint& point) const
{
    if (point.x() < 0 || point.x() >= viewport()->width() || point.y() < 0)
        return {};
    return rowIndex(qint64(topRow()) + point.y() / rowHeight());
}

QModelIndex LineListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return rowIndex(0);
    const qint64 row = current.row();
    qint64 target = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        target = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        target = row + 1;
        break;
    case MovePageUp:
        target = row - fullyVisibleRows();
        break;
    case MovePageDown:
        target = row + fullyVisibleRows();
        break;
    case MoveHome:
        target = 0;
        break;
    case MoveEnd:
        target = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return rowIndex(std::clamp<qint64>(target, 0, count - 1));
}

int LineListView::horizontalOffset() const
{
    return 0;
}

int LineListView::verticalOffset() const
{
    return clampToInt(qint64(topRow()) * rowHeight());
}

bool LineListView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void LineListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect area = rect.normalized();
    const auto rowAt = [this](int y) {
        return qint64(topRow()) + (y >= 0 ? y / rowHeight() : (y + 1) / rowHeight() - 1);
    };
    const qint64 first = std::max<qint64>(rowAt(area.top()), 0);
    const qint64 last = std::min<qint64>(rowAt(area.bottom()), rowCount() - 1);
    QItemSelection selection;
    if (first <= last)
        selection.select(rowIndex(first), rowIndex(last));
    selectionModel()->select(selection, command);
}

QRegion LineListView::visualRegionForSelection(const QItemSelection& selection) const
{
    const qint64 top = topRow();
    const qint64 bottom = top + fullyVisibleRows(); // the partly visible row included
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const qint64 first = std::max<qint64>(range.top(), top);
        const qint64 last = std::min<qint64>(range.bottom(), bottom);
        if (first <= last)
            region += rowRect(first).united(rowRect(last));
    }
    return region;
}

void LineListView::updateGeometries()
{
    const int page = fullyVisibleRows();
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void LineListView::scrollContentsBy(int, int)
{
    // The scroll bar counts rows, not pixels: paint the rows now on screen afresh.
    viewport()->update();
}

void LineListView::paintEvent(QPaintEvent* event)
{
    const int count = rowCount();
    if (count == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.state &= ~QStyle::State_HasFocus;
    const QStyle::State rowState = option.state;
    const bool focused = hasFocus() || viewport()->hasFocus();
    const QModelIndex current = currentIndex();

    const QRect area = event->rect();
    const qint64 first = qint64(topRow()) + std::max(0, area.top()) / rowHeight();
    const qint64 last = std::min<qint64>(count - 1, qint64(topRow()) + area.bottom() / rowHeight());
    for (qint64 row = first; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        option.rect = rowRect(row);
        option.state = rowState;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void LineListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Moving by any other means ends the typed prefix and drops a search under way.
    if (!showingSearchOutcome_) {
        cancelSearch();
        typed_.clear();
    }
    QAbstractItemView::currentChanged(current, previous);
}

void LineListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    viewport()->update();
}

void LineListView::reset()
{
    typed_.clear();
    QAbstractItemView::reset();
    verticalScrollBar()->setValue(0);
}

void LineListView::keyboardSearch(const QString& search)
{
    const bool continuesPrefix = !typed_.isEmpty() && sinceLastKey_.isValid()
                                 && sinceLastKey_.elapsed() <= QApplication::keyboardInputInterval();
    sinceLastKey_.start();
    if (search.isEmpty() || hasControlCharacter(search)) {
        typed_.clear();
        return;
    }
    if (!qobject_cast<const LineListModel*>(model())) {
        QAbstractItemView::keyboardSearch(search);
        return;
    }
    const int count = rowCount();
    if (count == 0)
        return;
    if (continuesPrefix) {
        typed_ += search;
    } else {
        typed_ = search;
        const QModelIndex current = currentIndex();
        typedStartRow_ = current.isValid() ? (current.row() + 1) % count : 0;
    }
    // Starting each search of the prefix from the same row finds what searching from each
    // match in turn would find, whether or not the searches before it have ended.
    const bool sameKeyAgain = typed_.count(typed_.front()) == typed_.size();
    if (sameKeyAgain)
        searchInBackground(typed_.first(1), typedStartRow_, int(typed_.size()));
    else
        searchInBackground(typed_, typedStartRow_, 1);
}

// One search at a time, on a thread of its own. It runs at the normal priority: at a lower
// one it could be left holding its result's lock while the GUI thread waits for it.
QThreadPool& LineListView::searchPool()
{
    struct OneThread : QThreadPool {
        OneThread() { setMaxThreadCount(1); }
    };
    static OneThread pool;
    return pool;
}

void LineListView::searchInBackground(const QString& text, int startRow, int occurrence)
{
    cancelSearch();
    const auto* lineModel = qobject_cast<const LineListModel*>(model());
    watchedSearch_ = currentSearch_;
    const QFuture<LineSearchOutcome> search =
        QtConcurrent::run(&searchPool(), searchLines, &lineModel->lines(), &lineModel->codePage(),
                          LineSearch{text, startRow, occurrence, &keyInHand_});
    std::erase_if(searches_, [](const QFuture<LineSearchOutcome>& earlier) {
        return earlier.isFinished();
    });
    searches_.push_back(search);
    search_.setFuture(search);
}

void LineListView::showSearchOutcome()
{
    if (watchedSearch_ != currentSearch_ || search_.future().resultCount() == 0)
        return; // a newer key, a move or a reset came since
    const LineSearchOutcome outcome = search_.result();
    runGuarded([&] {
        if (!outcome.failure.isEmpty())
            throw Error(outcome.failure);
        if (outcome.row < 0)
            return;
        const QScopedValueRollback showing(showingSearchOutcome_, true);
        setCurrentIndex(rowIndex(outcome.row));
    });
}

void LineListView::cancelSearch()
{
    ++currentSearch_;
    for (QFuture<LineSearchOutcome>& search : searches_)
        search.cancel();
}

void LineListView::stopSearch()
{
    cancelSearch();
    letSearchGoOn(); // to its end, as it is cancelled
    for (QFuture<LineSearchOutcome>& search : searches_)
        search.waitForFinished();
    searches_.clear();
}

void LineListView::letSearchGoOn()
{
    keyInHand_ = false;
    keyInHand_.notify_all();
}

bool LineListView::event(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QAbstractItemView::event(event);
    // A handler may close the window and with it this view, which lets the search go on as
    // it stops it.
    const QPointer<LineListView> self(this);
    keyInHand_ = true;
    const bool handled = QAbstractItemView::event(event);
    if (self)
        letSearchGoOn();
    return handled;
}

} // namespace classlib
