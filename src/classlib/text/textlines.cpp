#include "classlib/text/textlines.h"

#include "classlib/text/backgroundcutter.h"
#include "classlib/text/error.h"
#include "classlib/text/linecutter.h"
#include "classlib/text/lineindex.h"
#include "classlib/text/textfile.h"

namespace classlib {

namespace {

bool isEndOfLine(char c)
{
    return c == '\n' || c == '\r';
}

// The length of the end of line just before position, 0 when there is none.
qint64 endOfLineBefore(const char* text, qint64 position)
{
    if (position == 0 || !isEndOfLine(text[position - 1]))
        return 0;
    if (text[position - 1] == '\n' && position >= 2 && text[position - 2] == '\r')
        return 2;
    return 1;
}

} // namespace

struct TextLines::Index : LineIndex {};

TextLines::TextLines(qint32 maxCount)
    : maxCount_(maxCount)
{
}

TextLines::~TextLines() = default;
TextLines::TextLines(TextLines&&) noexcept = default;
TextLines& TextLines::operator=(TextLines&&) noexcept = default;

void TextLines::setText(QByteArray text)
{
    clear(); // the old text goes before the new index is built, to keep the peak low
    auto index = std::make_unique<Index>();
    auto builder = std::make_unique<IndexBuilder>(*index, maxCount_);
    index->textEnd = LineCutter(*builder).finish(text.constData(), text.size());
    builder->finish();

    text_ = std::move(text);
    index_ = std::move(index);
}

void TextLines::readFile(const QByteArray& path)
{
    clear(); // the old text goes before the new one is read, to keep the peak low
    auto index = std::make_unique<Index>();
    auto builder = std::make_unique<IndexBuilder>(*index, maxCount_);
    LineCutter cutter(*builder);
    QByteArray text;
    {
        BackgroundCutter background(cutter);
        text = readTextFile(path, [&](QByteArrayView readSoFar) { background.arrived(readSoFar); });
        background.finish();
    }
    index->textEnd = cutter.finish(text.constData(), text.size());
    builder->finish();

    text_ = std::move(text);
    index_ = std::move(index);
}

void TextLines::clear()
{
    index_.reset();
    text_ = QByteArray();
}

qint32 TextLines::count() const
{
    return index_ ? index_->count : 0;
}

QByteArrayView TextLines::at(qint32 index) const
{
    const qint32 lineCount = count();
    if (index < 0 || index >= lineCount)
        throw ListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    const char* bytes = text_.constData();
    const qint64 start = index_->start(index);
    const qint64 next = index + 1 < lineCount ? index_->start(index + 1) : index_->textEnd;
    return QByteArrayView(bytes + start, next - endOfLineBefore(bytes, next) - start);
}

} // namespace classlib
