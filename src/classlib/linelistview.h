#pragma once

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QThreadPool>

#include <atomic>
#include <vector>

namespace classlib {

// What a type-ahead search found: the row, -1 for none, or why it failed.
struct LineSearchOutcome {
    int row = -1;
    QString failure;
};

// A single-column list of rows of one fixed height, single selection, for models of
// millions of rows. QListView and QTableView do work and keep memory per row when a model
// is set; here every operation costs in proportion to the rows on screen. The vertical
// scroll bar counts rows, so up to 2^31 rows fit.
//
// Type-ahead over a LineListModel looks for the next line starting with the typed text on a
// worker thread, so a key costs the same whatever the number of lines; its result moves
// the current row when it arrives. While a key is being handled the search waits, so that
// the key has the processor and its caches to itself. Over any other model the ordinary
// search applies.
class LineListView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit LineListView(QWidget* parent = nullptr);
    ~LineListView() override;

    void setModel(QAbstractItemModel* model) override;

    // The height of every row; until one is set, that of the font's lines.
    int rowHeight() const;
    void setRowHeight(int pixels);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

    // Characters typed within QApplication::keyboardInputInterval() of each other form one
    // prefix; a key typed again and again steps through the lines starting with it. The
    // search starts after the current row, wraps round and ignores case. An empty search
    // ends the typed prefix.
    void keyboardSearch(const QString& search) override;

    void reset() override;

    // The thread type-ahead searches run on, one at a time.
    static QThreadPool& searchPool();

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
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void disconnectFromModel();
    int rowCount() const;
    int topRow() const;
    int fullyVisibleRows() const;
    QModelIndex rowIndex(qint64 row) const;
    QRect rowRect(qint64 row) const;

    void searchInBackground(const QString& text, int startRow, int occurrence);
    void showSearchOutcome();
    void cancelSearch();
    void stopSearch();
    void letSearchGoOn();

    int rowHeight_ = 0; // 0 until set
    QList<QMetaObject::Connection> modelConnections_;

    // Type-ahead: the prefix typed so far, when its last key came, and the row its search
    // starts from.
    QString typed_;
    QElapsedTimer sinceLastKey_;
    int typedStartRow_ = 0;
    // The last search started; its outcome is shown only while no newer key, move or reset
    // has come since, which each change the current search's number.
    QFutureWatcher<LineSearchOutcome> search_;
    // Every search of this view that may still run, the cancelled ones too: they read the
    // model's lines and keyInHand_, so the view waits for all of them before either goes.
    std::vector<QFuture<LineSearchOutcome>> searches_;
    quint64 currentSearch_ = 0;
    quint64 watchedSearch_ = 0;
    bool showingSearchOutcome_ = false;
    // Set while a key press is being handled; the search waits while it is set.
    std::atomic<bool> keyInHand_ = false;
};

} // namespace classlib
