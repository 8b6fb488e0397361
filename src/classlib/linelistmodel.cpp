#include "classlib/linelistmodel.h"

namespace classlib {

namespace {

// Enough bytes for MaxDisplayedCharacters characters in every supported set (UTF-8 takes
// up to four per character).
constexpr qsizetype MaxDecodedBytes = 4 * LineListModel::MaxDisplayedCharacters;

// Moves a cut back to the start of a UTF-8 character, so that cutting a valid UTF-8 line
// leaves valid UTF-8 (continuation bytes are 10xxxxxx). In single-byte sets this only drops
// up to three bytes from a cut that is far beyond what is shown.
qsizetype characterStartAtOrBefore(QByteArrayView line, qsizetype cut)
{
    for (int step = 0; step < 3 && cut > 0 && (line[cut] & 0xC0) == 0x80; ++step)
        --cut;
    return cut;
}

} // namespace

LineListModel::LineListModel(QObject* parent)
    : QAbstractListModel(parent)
    , codePage_(CodePage::system())
{
}

LineListModel::~LineListModel()
{
    // A view may be reading these lines on another thread for its type-ahead; the reset
    // makes it stop and wait before they go.
    clear();
}

void LineListModel::setText(QByteArray text)
{
    beginResetModel();
    try {
        lines_.setText(std::move(text));
    } catch (...) {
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
    return parent.isValid() ? 0 : lines_.count();
}

QVariant LineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.column() != 0
        || index.row() >= lines_.count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return displayText(codePage_, lines_.at(index.row()));
    default:
        return {};
    }
}

QString LineListModel::displayText(const CodePage& codePage, QByteArrayView line)
{
    // Only the start of a long line is decoded. Under the UTF-8-else-Windows-1252 reading,
    // the start alone then decides which of the two applies.
    if (line.size() > MaxDecodedBytes)
        line = line.first(characterStartAtOrBefore(line, MaxDecodedBytes));
    QString text = codePage.toUnicode(line);
    if (text.size() > MaxDisplayedCharacters) {
        const bool splitsPair = text[MaxDisplayedCharacters - 1].isHighSurrogate();
        text.truncate(MaxDisplayedCharacters - (splitsPair ? 1 : 0));
    }
    return text;
}

} // namespace classlib
