/*
 * Holds a text's lines for Qt views and replaces them only inside a model reset, whose opening
 * signal makes a LineSearch stop before the lines change.
 */
#include "classlib/linelistmodel.h"

#include "classlib/text/displaytext.h"

namespace classlib {

LineListModel::LineListModel(QObject* parent)
    : QAbstractListModel(parent)
    , codePage_(CodePage::system())
{
}

LineListModel::~LineListModel()
{
    // A LineSearch may be reading these lines on another thread; the reset makes it stop and
    // wait before they go.
    clear();
}

void LineListModel::setText(QByteArray text)
{
    beginResetModel();
    try {
        lines_.setText(std::move(text));
    } catch (...) {
        // Closes the reset on failure too, since views would otherwise never get the modelReset
        // that matches the signal they already had.
        endResetModel();
        throw;
    }
    endResetModel();
}

void LineListModel::readFile(const QByteArray& path)
{
    beginResetModel();
    try {
        lines_.readFile(path);
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void LineListModel::clear()
{
    beginResetModel();
    lines_.clear();
    endResetModel();
}

int LineListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a row used as parent has 0 children, and only the invalid root index gives
    // the line count.
    return parent.isValid() ? 0 : lines_.count();
}

QVariant LineListModel::data(const QModelIndex& index, int role) const
{
    // An index kept from a longer text may lie past the end: row 9 of 5 lines gives an empty
    // QVariant.
    if (!index.isValid() || index.model() != this || index.column() != 0 ||
        index.row() >= lines_.count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return displayText(codePage_, lines_.at(index.row()));
    default:
        return {};
    }
}

} // namespace classlib
