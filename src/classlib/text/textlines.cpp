/*
 * Keeps a text and the index of its lines as a pair, replaced together and read together. Both
 * loaders empty the list first, build the new pair in locals and store it only after cutting
 * succeeds, so a throw leaves the list empty. Lookups then go through the index into the stored
 * bytes.
 */
#include "classlib/text/textlines.h"

#include "classlib/text/backgroundcutter.h"
#include "classlib/text/error.h"
#include "classlib/text/linecutter.h"
#include "classlib/text/lineindex.h"
#include "classlib/text/textfile.h"
#include "messages/messages.h"

namespace classlib {

struct TextLines::Index : LineIndex {};

TextLines::TextLines(qint32 maxCount)
    : maxCount_(maxCount)
{
}

// Defaulted here because deleting through the unique_ptr needs Index to be complete.
TextLines::~TextLines() = default;
TextLines::TextLines(TextLines&&) noexcept = default;
TextLines& TextLines::operator=(TextLines&&) noexcept = default;

void TextLines::setText(QByteArray text)
{
    clear(); // the old text goes before the new index is built, to keep the peak low
    auto index = std::make_unique<Index>();
    IndexBuilder builder(*index, maxCount_);
    LineCutter(builder).finish(text.constData(), text.size());

    text_ = TextBytes(std::move(text));
    index_ = std::move(index);
}

void TextLines::readFile(const QByteArray& path, FileHolding holding)
{
    clear(); // the old text goes before the new one is read, to keep the peak low
    auto index = std::make_unique<Index>();
    IndexBuilder builder(*index, maxCount_);
    LineCutter cutter(builder);
    TextBytes text;
    {
        BackgroundCutter background(cutter);
        text = loadTextFile(
            path, [&](QByteArrayView readSoFar) { background.arrived(readSoFar); }, holding);
        background.finish();
    }
    // Must wait until the background cutter is finished and gone, as both use this cutter.
    cutter.finish(text.data(), text.size());

    text_ = std::move(text);
    index_ = std::move(index);
}

void TextLines::clear()
{
    index_.reset();
    text_ = TextBytes();
}

qint32 TextLines::count() const
{
    return index_ ? index_->count() : 0;
}

QByteArrayView TextLines::at(qint32 index) const
{
    // Without an index count() is 0, so this check also keeps the null index_ from being
    // dereferenced.
    if (index < 0 || index >= count())
        throw ListError(messages::shown(messages::Id::ListIndexOutOfBounds).arg(index));
    const LineSpan line = index_->find(text_.data(), index);
    return QByteArrayView(text_.data() + line.start, line.end - line.start);
}

} // namespace classlib
