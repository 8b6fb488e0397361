#include "text/textlines.h"

#include "messages/messages.h"
#include "text/backgroundcutter.h"
#include "text/error.h"
#include "text/linecutter.h"
#include "text/lineindex.h"
#include "text/textfile.h"

#include <algorithm>
#include <mutex>

namespace text {

struct TextLines::Part {
    TextBytes text;
    std::unique_ptr<LineIndex> index;
    qint32 firstLine;
};

TextLines::TextLines(qint32 maxCount)
    : maxCount_(maxCount)
{
}

TextLines::~TextLines() = default;

TextLines::TextLines(TextLines&& other) noexcept
    : maxCount_(other.maxCount_)
    , keptFile_(std::move(other.keptFile_))
    , parts_(std::move(other.parts_))
    , count_(other.count_.exchange(0))
{
}

TextLines& TextLines::operator=(TextLines&& other) noexcept
{
    if (this != &other) {
        maxCount_ = other.maxCount_;
        keptFile_ = std::move(other.keptFile_);
        const std::unique_lock guard(partsGuard_);
        parts_ = std::move(other.parts_);
        count_ = other.count_.exchange(0);
    }
    return *this;
}

void TextLines::setText(QByteArray text)
{
    clear(); // the old text goes before the new index is built, to keep the peak low
    auto index = std::make_unique<LineIndex>();
    IndexBuilder builder(*index, maxCount_);
    LineCutter(builder).finish(text.constData(), text.size());
    addPart(TextBytes(std::move(text)), std::move(index));
}

void TextLines::readFile(const QByteArray& path, FileHolding holding)
{
    clear(); // the old text goes before the new one is read, to keep the peak low
    auto index = std::make_unique<LineIndex>();
    IndexBuilder builder(*index, maxCount_);
    LineCutter cutter(builder);
    TextBytes text;
    {
        BackgroundCutter background(cutter);
        text = loadTextFile(
            path, [&](QByteArrayView readSoFar) { background.arrived(readSoFar); }, holding);
        background.finish();
    }
    cutter.finish(text.data(), text.size());
    addPart(std::move(text), std::move(index));
}

void TextLines::appendLines(const QList<QByteArray>& lines)
{
    if (lines.isEmpty())
        return;
    // Each line ended, the last too, so that an empty line is a line.
    QByteArray text;
    qsizetype size = 0;
    for (const QByteArray& line : lines)
        size += line.size() + 1;
    text.reserve(size);
    for (const QByteArray& line : lines) {
        const qsizetype start = text.size();
        text += line;
        std::replace_if(
            text.begin() + start, text.end(),
            [](char c) { return c == '\n' || c == '\r' || c == '\0'; }, ' ');
        text += '\n';
    }
    auto index = std::make_unique<LineIndex>();
    IndexBuilder builder(*index, maxCount_ - count());
    LineCutter(builder).finish(text.constData(), text.size());
    addPart(TextBytes(std::move(text)), std::move(index));
}

void TextLines::addPart(TextBytes text, std::unique_ptr<LineIndex> index)
{
    const qint32 lines = index->count();
    auto part = std::make_unique<const Part>(Part{std::move(text), std::move(index), count()});
    const std::unique_lock guard(partsGuard_);
    parts_.push_back(std::move(part));
    count_ += lines;
}

void TextLines::clear()
{
    const std::unique_lock guard(partsGuard_);
    count_ = 0;
    parts_.clear();
    keptFile_.close();
}

const posix::FileDescriptor& TextLines::loadedFile() const
{
    const std::shared_lock guard(partsGuard_);
    return keptFile_ || parts_.empty() ? keptFile_ : parts_.front()->text.file();
}

void TextLines::keepFile(posix::FileDescriptor file)
{
    keptFile_ = std::move(file);
}

qint32 TextLines::count() const
{
    return count_;
}

const TextLines::Part* TextLines::partOf(qint32 index) const
{
    const std::shared_lock guard(partsGuard_);
    if (parts_.size() == 1)
        return parts_.front().get();
    const auto after = std::upper_bound(parts_.begin(), parts_.end(), index,
                                        [](qint32 line, const std::unique_ptr<const Part>& part) {
                                            return line < part->firstLine;
                                        });
    return std::prev(after)->get();
}

QByteArrayView TextLines::at(qint32 index) const
{
    if (index < 0 || index >= count())
        throw ListError(messages::shown(messages::Id::ListIndexOutOfBounds).arg(index));
    const Part& part = *partOf(index);
    const LineSpan line = part.index->find(part.text.data(), index - part.firstLine);
    return QByteArrayView(part.text.data() + line.start, line.end - line.start);
}

qint64 TextLines::bytesFrom(qint32 index) const
{
    const QByteArrayView line = at(index);
    const std::shared_lock guard(partsGuard_);
    const auto after = std::upper_bound(parts_.begin(), parts_.end(), index,
                                        [](qint32 each, const std::unique_ptr<const Part>& part) {
                                            return each < part->firstLine;
                                        });
    const Part& part = **std::prev(after);
    qint64 bytes = qint64(part.text.size()) - (line.data() - part.text.data());
    for (auto later = after; later != parts_.end(); ++later)
        bytes += (*later)->text.size();
    return bytes;
}

} // namespace text
