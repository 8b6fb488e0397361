/*
 * Shows a list view to a screen reader as a list with at most one child, the view's current line,
 * and announces moves to another line. child(), childAt() and focusChild() all answer through
 * currentLine(), which hands out the registered LineAccessible again while it still stands for the
 * current index and replaces it otherwise. An announcement runs from the view's signal to a focus
 * event for child 0. A line object holds a guarded view pointer and a persistent index, and its
 * text and rectangle come back empty once either is gone.
 */
#include "screenreader/linelistaccessible.h"

#include "classlib/linelistview.h"

#include <QItemSelectionModel>
#include <QLocale>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace screenreader {

LineListAccessible::LineListAccessible(LineListView* view)
    : QAccessibleWidget(view, QAccessible::List)
{
    // Qt makes this interface when it first tells the screen reader of the view, at the latest
    // when the view takes the focus with the bridge on, and keeps it as long as the view.
    QObject::connect(view, &LineListView::currentLineToAnnounce, view,
                     [view] { announceCurrentLine(view); });
}

LineListView* LineListAccessible::view() const
{
    return static_cast<LineListView*>(widget());
}

int LineListAccessible::childCount() const
{
    // Asks the view directly, so counting neither makes nor replaces a line object.
    return view()->currentIndex().isValid() ? 1 : 0;
}

QAccessibleInterface* LineListAccessible::child(int index) const
{
    return index == 0 ? currentLine() : nullptr;
}

int LineListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // The pointer must match the registered interface before the cast, since any kind of interface
    // may be passed in. A line object left over from an earlier current line gives -1.
    return child && child == QAccessible::accessibleInterface(lineId_) && child->isValid() &&
                   static_cast<const LineAccessible*>(child)->line() == view()->currentIndex()
               ? 0
               : -1;
}

QAccessibleInterface* LineListAccessible::childAt(int x, int y) const
{
    QAccessibleInterface* line = currentLine();
    return line && line->rect().contains(x, y) ? line : nullptr;
}

QAccessibleInterface* LineListAccessible::focusChild() const
{
    return view()->hasFocus() ? currentLine() : nullptr;
}

QAccessibleInterface* LineListAccessible::currentLine() const
{
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid())
        return nullptr;
    // The id is looked up each time because the cache owns the object; an id of 0 or one already
    // deleted gives null.
    auto* handedOut = static_cast<LineAccessible*>(QAccessible::accessibleInterface(lineId_));
    if (handedOut && handedOut->isValid() && handedOut->line() == current)
        return handedOut;
    // A new object for a new line: a screen reader takes an object that takes the focus
    // again for the line it has already spoken, and would say nothing.
    auto* line = new LineAccessible(view(), current);
    // The new object is registered while the old one still holds its id, so the two ids differ and
    // the screen reader sees another object.
    const QAccessible::Id previous =
        std::exchange(lineId_, QAccessible::registerAccessibleInterface(line));
    if (handedOut)
        QAccessible::deleteAccessibleInterface(previous);
    return line;
}

void LineListAccessible::announceCurrentLine(LineListView* view)
{
    if (!QAccessible::isActive() || !view->hasFocus() || !view->currentIndex().isValid())
        return;
    QAccessibleEvent focus(view, QAccessible::Focus);
    // Child 0 leads to child(0) and so to currentLine(), which makes the new line's object if the
    // row has changed.
    focus.setChild(0);
    QAccessible::updateAccessibility(&focus);
}

LineAccessible::LineAccessible(LineListView* view, const QModelIndex& line)
    : view_(view)
    , line_(line)
{
}

bool LineAccessible::isValid() const
{
    // The pointer clears itself when the view is destroyed, and the persistent index turns invalid
    // when its row is removed or the model resets.
    return view_ && line_.isValid();
}

QWindow* LineAccessible::window() const
{
    return view_ ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* LineAccessible::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface* LineAccessible::parent() const
{
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

QAccessibleInterface* LineAccessible::child(int) const
{
    return nullptr;
}

int LineAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QString LineAccessible::text(QAccessible::Text t) const
{
    if (!isValid())
        return {};
    switch (t) {
    case QAccessible::Name:
        return line_.data(Qt::AccessibleTextRole).toString();
    case QAccessible::Description:
        return linePositionText(line_.row(), line_.model()->rowCount(line_.parent()));
    default:
        return {};
    }
}

void LineAccessible::setText(QAccessible::Text, const QString&)
{
    // The lines are the file's: a screen reader cannot change them.
}

QRect LineAccessible::rect() const
{
    if (!isValid())
        return {};
    // visualRect() counts from the viewport's corner, not the view's, so the viewport does the
    // mapping to screen coordinates.
    const QRect row = view_->visualRect(line_);
    return QRect(view_->viewport()->mapToGlobal(row.topLeft()), row.size());
}

QAccessible::State LineAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.focusable = true;
    state.selectable = true;
    // A line can be current without being focused: active follows the current index alone, focused
    // also needs the view to have the focus.
    const bool current = view_->currentIndex() == line_;
    state.focused = current && view_->hasFocus();
    state.active = current;
    state.selected = view_->selectionModel() && view_->selectionModel()->isSelected(line_);
    return state;
}

QString linePositionText(int row, int count)
{
    const QLocale locale;
    // Rows count from 0 and are spoken from 1: row 0 of 5 gives "linha 1 de 5".
    return QStringLiteral("linha %1 de %2").arg(locale.toString(row + 1), locale.toString(count));
}

} // namespace screenreader
