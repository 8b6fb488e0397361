#include "classlib/typeahead.h"

#include "classlib/guard.h"
#include "classlib/linesearch.h"
#include "text/error.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScopedValueRollback>

#include <algorithm>

namespace classlib {

namespace {

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

TypeAhead::TypeAhead(QAbstractItemView& view)
    : view_(view)
{
}

TypeAhead::~TypeAhead()
{
    // The search may outlive the view: nothing this type-ahead started goes on after it.
    setSearch(nullptr);
}

void TypeAhead::setSearch(LineSearch* search)
{
    if (search_) {
        search_->stop();
        disconnect(search_, nullptr, this, nullptr);
    }
    search_ = search;
    if (!search)
        return;
    connect(search, &LineSearch::finished, this, &TypeAhead::showFoundRow);
    connect(search, &LineSearch::failed, this,
            [](const QString& reason) { runGuarded([&] { throw text::Error(reason); }); });
}

int TypeAhead::rowCount() const
{
    const QAbstractItemModel* model = view_.model();
    return model ? model->rowCount(view_.rootIndex()) : 0;
}

QModelIndex TypeAhead::rowIndex(int row) const
{
    if (row >= rowCount())
        return {};
    return view_.model()->index(row, 0, view_.rootIndex());
}

bool TypeAhead::type(const QString& text)
{
    const bool continuesPrefix = !typed_.isEmpty() && sinceLastKey_.isValid() &&
                                 sinceLastKey_.elapsed() <= QApplication::keyboardInputInterval();
    sinceLastKey_.start();
    if (text.isEmpty() || hasControlCharacter(text)) {
        typed_.clear();
        return true;
    }
    if (!search_)
        return false;
    const int count = rowCount();
    if (count == 0)
        return true;
    if (continuesPrefix) {
        typed_ += text;
    } else {
        typed_ = text;
        const QModelIndex current = view_.currentIndex();
        typedStartRow_ = current.isValid() ? (current.row() + 1) % count : 0;
    }
    // Starting each search of the prefix from the same row finds what searching from each
    // match in turn would find, whether or not the searches before it have ended.
    const bool sameKeyAgain = typed_.count(typed_.front()) == typed_.size();
    if (sameKeyAgain)
        search_->start(typed_.first(1), typedStartRow_, int(typed_.size()));
    else
        search_->start(typed_, typedStartRow_, 1);
    return true;
}

void TypeAhead::cancelSearch()
{
    if (search_)
        search_->cancel();
}

void TypeAhead::currentRowMoving()
{
    // Moving by any other means ends the typed prefix and drops a search under way.
    if (showingFoundRow_)
        return;
    cancelSearch();
    typed_.clear();
}

void TypeAhead::showFoundRow(int row)
{
    if (row < 0)
        return;
    runGuarded([&] {
        const QScopedValueRollback showing(showingFoundRow_, true);
        view_.setCurrentIndex(rowIndex(row));
    });
}

TypeAhead::KeyPause::KeyPause(const TypeAhead& typeAhead)
    : search_(typeAhead.search_)
{
    if (search_)
        search_->pause();
}

TypeAhead::KeyPause::~KeyPause()
{
    if (search_)
        search_->resume();
}

} // namespace classlib
