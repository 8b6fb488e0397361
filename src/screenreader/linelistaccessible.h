#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPersistentModelIndex>
#include <QPointer>

namespace classlib {
class LineListView;
}

namespace screenreader {

using classlib::LineListView;

// What a screen reader sees of a LineListView: a list whose one child is the current line.
//
// Qt's own item views hand out one accessible child per row, kept until the model resets,
// and Orca counts a list's items by visiting every child when the list takes the focus: on
// a file of millions of lines that froze the screen reader for minutes and cost gigabytes.
// Here the list has at most one child, the current line, made afresh when the current row
// has changed and the one before dropped, so every question costs the same and keeps
// nothing, whatever the number of lines. The view's currentLineToAnnounce is passed on to the
// screen reader (announceCurrentLine).
class LineListAccessible : public QAccessibleWidget {
public:
    explicit LineListAccessible(LineListView* view);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // Tells a screen reader that the current line is another one now: the list's one child
    // takes the focus. Only the user's moves come here (the view's currentLineToAnnounce),
    // never the reading.
    static void announceCurrentLine(LineListView* view);

private:
    LineListView* view() const;
    QAccessibleInterface* currentLine() const;

    // The current line's interface as last handed out; Qt's accessibility cache owns it.
    mutable QAccessible::Id lineId_ = 0;
};

// One line of a LineListView as a list item: its text as its name, and where it stands
// ("linha 12 de 3.400", the numbers in the locale's form) as its description.
class LineAccessible : public QAccessibleInterface {
public:
    LineAccessible(LineListView* view, const QModelIndex& line);

    const QPersistentModelIndex& line() const { return line_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    QPointer<LineListView> view_;
    QPersistentModelIndex line_;
};

// The words a screen reader says for a line's place in a text: "linha 12 de 3.400".
QString linePositionText(int row, int count);

} // namespace screenreader
