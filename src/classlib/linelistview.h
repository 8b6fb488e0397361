#pragma once

#include "classlib/typeahead.h"

#include <QAbstractItemView>
#include <QStyleOptionViewItem>

class QPainter;

namespace classlib {

class LineSearch;

// A single-column list of rows of one fixed height, single selection, for models of
// millions of rows. QListView and QTableView do work and keep memory per row when a model
// is set; here every operation costs in proportion to the rows on screen. The vertical
// scroll bar counts rows, so up to 2^31 rows fit.
//
// Type-ahead runs on the view's LineSearch when it has one (TypeAhead); without a search the
// ordinary one of QAbstractItemView applies.
class LineListView : public QAbstractItemView {
    Q_OBJECT
    Q_PROPERTY(int markedRow READ markedRow WRITE setMarkedRow)

public:
    explicit LineListView(QWidget* parent = nullptr);
    ~LineListView() override;

    void setModel(QAbstractItemModel* model) override;
    // The type-ahead search, over the lines of this view's model; null for the ordinary one.
    // The view does not own it.
    void setSearch(LineSearch* search);

    // The height of every row: the font's line spacing, with room around it for the mark.
    int rowHeight() const;

    // The row being read aloud, marked apart from the selection and the focus by a frame in
    // the palette's highlight colour; -1 for none. Setting it brings that row into view when
    // it is out of view, as its first row, so the lines that follow it show below it. Neither
    // the current row nor the selection moves, so a screen reader announces nothing; only the
    // scroll bar's position changes, as in any scrolling.
    int markedRow() const { return markedRow_; }
    void setMarkedRow(int row);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    // As TypeAhead says.
    void keyboardSearch(const QString& text) override;

    void reset() override;

signals:
    // The current line is to be told to a screen reader: the user moved it, or the list has
    // taken the focus. The view itself never says so; the list the user steers does.
    void currentLineToAnnounce();

protected:
    bool event(QEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void disconnectFromModel();
    int rowCount() const;
    int topRow() const;
    int fullyVisibleRows() const;
    QModelIndex rowIndex(qint64 row) const;
    QRect rowRect(qint64 row) const;
    int lineSpacing() const;
    int markWidth() const;
    void paintMark(QPainter& painter, const QStyleOptionViewItem& row) const;
    void keepMarkInView();

    mutable int lineSpacing_ = 0; // 0 until the font is measured
    int markedRow_ = -1;
    QList<QMetaObject::Connection> modelConnections_;
    TypeAhead typeAhead_{*this};
};

} // namespace classlib
