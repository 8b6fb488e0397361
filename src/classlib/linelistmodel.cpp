/*
 * Serves lines of text to Qt's views, either loaded whole or growing at the end while a book is
 * converted. Each load first drops the former book and its shape inside a model reset. A book's
 * batches then arrive by signal as inserted rows, until the conversion ends, fails or overfills
 * the list. A non-empty reading_ marks a book and decides which shape is given out.
 */
#include "classlib/linelistmodel.h"

#include "documents/conversion/conversion.h"
#include "text/displaytext.h"

#include <fcntl.h>

namespace classlib {

LineListModel::LineListModel(QObject* parent)
    : QAbstractListModel(parent)
    , codePage_(text::CodePage::system())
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
    forgetBook();
    try {
        lines_.setText(std::move(text));
    } catch (...) {
        // The reset must be closed on failure too, or attached views would wait for its end.
        endResetModel();
        throw;
    }
    textShape_.start(lines_, codePage_);
    endResetModel();
}

void LineListModel::readFile(const QByteArray& path)
{
    beginResetModel();
    forgetBook();
    try {
        lines_.readFile(path);
    } catch (...) {
        endResetModel();
        throw;
    }
    textShape_.start(lines_, codePage_);
    endResetModel();
}

void LineListModel::readBook(posix::FileDescriptor book, const QStringList& arguments)
{
    clear();
    // Set before the first lines arrive, so that textShape() already answers with the book's
    // shape.
    reading_ = "livro " + QByteArray::number(documents::Conversion::LinesVersion);
    for (const QString& argument : arguments)
        reading_ += ' ' + argument.toUtf8();
    // The book stays open as the lines' file, so that its place is told by the very file read.
    lines_.keepFile(posix::FileDescriptor(fcntl(book.get(), F_DUPFD_CLOEXEC, 0)));
    conversion_ = new documents::Conversion(documents::Conversion::installedProgram(), arguments,
                                            std::move(book), this);
    // Connected before the start, since the first batch arrives while the start is still waiting.
    connect(conversion_, &documents::Conversion::linesArrived, this, &LineListModel::addBookLines);
    connect(conversion_, &documents::Conversion::ended, this, [this] { endBook(std::nullopt); });
    connect(conversion_, &documents::Conversion::failed, this,
            [this](const QString& reason) { endBook(reason); });
    try {
        conversion_->startAndWaitForFirstLines();
    } catch (...) {
        clear();
        throw;
    }
}

void LineListModel::addBookLines(const documents::BookLines& lines)
{
    const qint32 first = lines_.count();
    const auto added = qint32(lines.lines.size());
    // Subtracting from the maximum keeps the test itself from overflowing, as first + added could.
    if (added > text::TextLines::MaxCount - first) {
        endBook(QStringLiteral("the book has more lines than the list can hold"));
        return;
    }
    beginInsertRows({}, first, first + added - 1);
    lines_.appendLines(lines.lines);
    // Starts are counted within the batch: with 10 lines already in, a start of 2 becomes row 12.
    for (const qint32 start : lines.paragraphStarts)
        bookShape_.paragraphStarts.push_back(first + start);
    for (const qint32 chapter : lines.chapters)
        bookShape_.chapters.push_back(first + chapter);
    endInsertRows();
    emit linesAdded(first);
}

void LineListModel::endBook(const std::optional<QString>& reason)
{
    // A conversion that has already been let go is not ended twice.
    if (!conversion_)
        return;
    cutShort_ = reason;
    // Not deleted here: this runs within the conversion's own signal.
    conversion_->disconnect(this);
    conversion_->deleteLater();
    // Cleared before linesEnded goes out, so its receivers find growing() false.
    conversion_ = nullptr;
    emit linesEnded();
}

const TextShape& LineListModel::textShape()
{
    return reading_.isEmpty() ? textShape_.shape() : bookShape_;
}

bool LineListModel::growing() const
{
    return conversion_ != nullptr;
}

void LineListModel::clear()
{
    beginResetModel();
    forgetBook();
    lines_.clear();
    endResetModel();
}

void LineListModel::forgetBook()
{
    // Its lines are about to change: the text's shape is no longer looked for in them.
    textShape_.stop();
    // Deleting it also empties the QPointer, so growing() turns false.
    delete conversion_;
    bookShape_ = {};
    cutShort_.reset();
    reading_.clear();
}

int LineListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a row has no rows beneath it.
    return parent.isValid() ? 0 : lines_.count();
}

QVariant LineListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.column() != 0 ||
        index.row() >= lines_.count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return text::displayText(codePage_, lines_.at(index.row()));
    default:
        return {};
    }
}

} // namespace classlib
