#include "text/textlines.h"

#include "messages/messages.h"
#include "text/backgroundcutter.h"
#include "text/error.h"
#include "text/linecutter.h"
#include "text/lineindex.h"
#include "text/textfile.h"

#include <algorithm>

namespace text {

struct TextLines::Part {
    TextBytes text;
    std::unique_ptr<LineIndex> index;
    qint32 firstLine;
    qint64 firstByte; // the bytes of the parts before it
};

// The parts as readers find them: entries that the owning thread fills in one after the other,
// each published by the count of entries used; a full table is copied into one twice its size,
// which then takes its place. The tables left behind are kept until the lines go, since a
// reader may still be looking at one: all of them take less than twice the last.
struct TextLines::PartTable {
    explicit PartTable(size_t capacity)
        : entries(capacity)
    {
    }
    std::vector<const Part*> entries;
    std::atomic<size_t> used = 0;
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
    , tables_(std::move(other.tables_))
    , table_(other.table_.exchange(nullptr))
    , count_(other.count_.exchange(0))
{
}

TextLines& TextLines::operator=(TextLines&& other) noexcept
{
    if (this != &other) {
        clear();
        maxCount_ = other.maxCount_;
        keptFile_ = std::move(other.keptFile_);
        parts_ = std::move(other.parts_);
        tables_ = std::move(other.tables_);
        table_ = other.table_.exchange(nullptr);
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
    const qint64 firstByte =
        parts_.empty() ? 0 : parts_.back()->firstByte + parts_.back()->text.size();
    parts_.push_back(
        std::make_unique<const Part>(Part{std::move(text), std::move(index), count(), firstByte}));
    PartTable* table = tables_.empty() ? nullptr : tables_.back().get();
    const size_t used = table ? table->used.load() : 0;
    if (!table || used == table->entries.size()) {
        auto larger = std::make_unique<PartTable>(table ? 2 * used : 1);
        if (table)
            std::copy_n(table->entries.begin(), used, larger->entries.begin());
        larger->used.store(used);
        table = tables_.emplace_back(std::move(larger)).get();
        table_.store(table, std::memory_order_release);
    }
    table->entries[used] = parts_.back().get();
    table->used.store(used + 1, std::memory_order_release);
    // Last: a reader that sees the new count finds the part that holds its lines.
    count_.fetch_add(lines, std::memory_order_release);
}

void TextLines::clear()
{
    // No reader reads while the lines go (the list's model tells its search to stop first).
    count_ = 0;
    table_ = nullptr;
    tables_.clear();
    parts_.clear();
    keptFile_.close();
}

const posix::FileDescriptor& TextLines::loadedFile() const
{
    const PartTable* table = table_.load(std::memory_order_acquire);
    return keptFile_ || !table ? keptFile_ : table->entries.front()->text.file();
}

void TextLines::keepFile(posix::FileDescriptor file)
{
    keptFile_ = std::move(file);
}

qint32 TextLines::count() const
{
    return count_.load(std::memory_order_acquire);
}

const TextLines::Part& TextLines::partOf(const PartTable& table, size_t used, qint32 index) const
{
    if (used == 1)
        return *table.entries.front();
    const auto end = table.entries.begin() + qsizetype(used);
    const auto after =
        std::upper_bound(table.entries.begin(), end, index,
                         [](qint32 line, const Part* part) { return line < part->firstLine; });
    return **std::prev(after);
}

QByteArrayView TextLines::at(qint32 index) const
{
    if (index < 0 || index >= count())
        throw ListError(messages::shown(messages::Id::ListIndexOutOfBounds).arg(index));
    const PartTable& table = *table_.load(std::memory_order_acquire);
    const Part& part = partOf(table, table.used.load(std::memory_order_acquire), index);
    const LineSpan line = part.index->find(part.text.data(), index - part.firstLine);
    return QByteArrayView(part.text.data() + line.start, line.end - line.start);
}

qint64 TextLines::bytesFrom(qint32 index) const
{
    if (index < 0 || index >= count())
        throw ListError(messages::shown(messages::Id::ListIndexOutOfBounds).arg(index));
    const PartTable& table = *table_.load(std::memory_order_acquire);
    const size_t used = table.used.load(std::memory_order_acquire);
    const Part& part = partOf(table, used, index);
    const Part& last = *table.entries[used - 1];
    const LineSpan line = part.index->find(part.text.data(), index - part.firstLine);
    return last.firstByte + last.text.size() - (part.firstByte + line.start);
}

} // namespace text
