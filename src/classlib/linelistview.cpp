#include "classlib/linelistview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <utility>

namespace classlib {

namespace {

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
}

LineListView::~LineListView()
{
    // The model may outlive this part of the view (children are deleted by ~QWidget).
    disconnectFromModel();
}

void LineListView::setModel(QAbstractItemModel* model)
{
    typeAhead_.cancelSearch();
    disconnectFromModel();
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    // A search finding a row of the old lines must not move the view over the new ones.
    modelConnections_ << connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                                 [this] { typeAhead_.cancelSearch(); });
    modelConnections_ << connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        updateGeometries();
        viewport()->update();
    });
}

void LineListView::setSearch(LineSearch* search)
{
    typeAhead_.setSearch(search);
}

void LineListView::disconnectFromModel()
{
    for (const QMetaObject::Connection& connection : std::as_const(modelConnections_))
        disconnect(connection);
    modelConnections_.clear();
}

int LineListView::lineSpacing() const
{
    // Measuring the font loads the font database, which takes longer than everything else
    // the window does before the reader starts speaking: it waits until a row is laid out.
    if (lineSpacing_ == 0)
        lineSpacing_ = std::max(1, fontMetrics().lineSpacing());
    return lineSpacing_;
}

int LineListView::markWidth() const
{
    // Thick enough to be seen beside the selection and the focus frame at any font size.
    constexpr int MinimumWidth = 2;
    return std::max(MinimumWidth, lineSpacing() / 8);
}

int LineListView::rowHeight() const
{
    return lineSpacing() + 2 * markWidth();
}

void LineListView::setMarkedRow(int row)
{
    const int previous = std::exchange(markedRow_, row);
    // Hidden, nothing is painted or laid out: the mark is brought into view when it shows.
    if (!isVisible())
        return;
    if (previous != row) {
        viewport()->update(rowRect(previous));
        viewport()->update(rowRect(row));
    }
    keepMarkInView();
}

// A page at a time: the marked row comes to the top, with the lines after it below it, and the
// view moves once a page rather than once a line. Only the scroll bar moves: a move of the
// current row or the selection would be announced by a screen reader over the reading.
void LineListView::keepMarkInView()
{
    if (markedRow_ < 0 || markedRow_ >= rowCount())
        return;
    const int top = topRow();
    if (markedRow_ < top || qint64(markedRow_) >= qint64(top) + fullyVisibleRows())
        verticalScrollBar()->setValue(markedRow_); // the scroll bar keeps it in range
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
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() ||
        index.column() != 0)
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
    // Laid out when first shown (see showEvent): laying out measures the font.
    if (!isVisible())
        return;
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
    // Every row keeps a margin for the mark, so the mark never covers a row's text, its
    // selection or its focus frame.
    const int margin = markWidth();
    const QMargins markMargins(margin, margin, margin, margin);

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
        if (row == markedRow_)
            paintMark(painter, option);
        option.rect = option.rect.marginsRemoved(markMargins);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

// A frame round the row, in the margin kept for it, in the palette's colours so that a
// high-contrast theme keeps it visible: the highlight colour, and round a selected row, which
// is filled with that colour, the text colour.
void LineListView::paintMark(QPainter& painter, const QStyleOptionViewItem& row) const
{
    const QPalette::ColorGroup group = !(row.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (row.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    const QPalette::ColorRole role =
        (row.state & QStyle::State_Selected) ? QPalette::Text : QPalette::Highlight;
    const int width = markWidth();
    const QRect inside = row.rect.marginsRemoved(QMargins(width, width, width, width));
    painter.save();
    painter.setClipRegion(QRegion(row.rect).subtracted(QRegion(inside)));
    painter.fillRect(row.rect, row.palette.color(group, role));
    painter.restore();
}

void LineListView::showEvent(QShowEvent* event)
{
    QAbstractItemView::showEvent(event);
    updateGeometries();
    keepMarkInView();
}

void LineListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        lineSpacing_ = 0;
        updateGeometries();
        viewport()->update();
    }
    QAbstractItemView::changeEvent(event);
}

void LineListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    typeAhead_.currentRowMoving();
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
    typeAhead_.forgetTyped();
    markedRow_ = -1; // the lines it marked are gone
    QAbstractItemView::reset();
    verticalScrollBar()->setValue(0);
}

void LineListView::keyboardSearch(const QString& text)
{
    if (!typeAhead_.type(text))
        QAbstractItemView::keyboardSearch(text);
}

bool LineListView::event(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QAbstractItemView::event(event);
    // A handler may close the window and with it this view and its search, which lets the
    // search go on as it stops it.
    const TypeAhead::KeyPause pause(typeAhead_);
    return QAbstractItemView::event(event);
}

} // namespace classlib
