#pragma once

#include <QElapsedTimer>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemView;

namespace classlib {

class LineSearch;

// A list's type-ahead on a LineSearch: the next line starting with the typed text is looked
// for on a worker thread, so a key costs the same whatever the number of lines, and the
// result moves the list's current row when it arrives. While a key is being handled the
// search waits, so that the key has the processor and its caches to itself.
//
// Characters typed within QApplication::keyboardInputInterval() of each other form one
// prefix; a key typed again and again steps through the lines starting with it. The search
// starts after the current row, wraps round and ignores case. An empty text ends the typed
// prefix. A newer key, a move of the current row by any other means or the list's reset
// drops the search under way: what it would find is stale.
class TypeAhead : public QObject {
    Q_OBJECT

public:
    // The type-ahead of view, whose current row it moves; the view owns it.
    explicit TypeAhead(QAbstractItemView& view);
    ~TypeAhead() override;

    // The search, over the lines of the view's model; null for none. This does not own it.
    void setSearch(LineSearch* search);

    // Takes text typed on the view; false where there is no search, and the view's own
    // type-ahead is to look for the text.
    bool type(const QString& text);
    // Forgets the prefix typed so far.
    void forgetTyped() { typed_.clear(); }
    // Drops the search under way.
    void cancelSearch();
    // To be called as the view's current row moves, before the view goes on with the move.
    void currentRowMoving();

    // The search waits while this lives: made as a key's handling starts, gone as it ends.
    // The handling may delete the view, and with it the type-ahead and its search; this
    // outlives them harmlessly.
    class KeyPause {
    public:
        explicit KeyPause(const TypeAhead& typeAhead);
        ~KeyPause();
        KeyPause(const KeyPause&) = delete;
        KeyPause& operator=(const KeyPause&) = delete;

    private:
        const QPointer<LineSearch> search_;
    };

private:
    void showFoundRow(int row);
    int rowCount() const;
    QModelIndex rowIndex(int row) const;

    QAbstractItemView& view_;
    QPointer<LineSearch> search_;
    // The prefix typed so far, when its last key came, and the row its search starts from.
    QString typed_;
    QElapsedTimer sinceLastKey_;
    int typedStartRow_ = 0;
    // The found row is being made current: that move is the search's own.
    bool showingFoundRow_ = false;
};

} // namespace classlib
