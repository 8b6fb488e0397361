// Cuts arbitrary bytes into lines and checks every line against a plain byte-by-byte cutter.
//
// The first input byte steers the run, the rest is the text:
// - the text is cut with no limit and compared line by line;
// - it is cut again with that byte as the most lines allowed, which must refuse exactly the
//   texts with more lines and then leave the list empty;
// - when the byte's top bit is set, the text before its first NUL is also repeated past
//   several thousand lines (the index keeps a page for every 1024 lines) with the text itself
//   as the tail, and the limit set a little below or above the true count.
// Every line is checked as the bytes of the text where the reference finds it, asked for in
// order and then backwards (the index finds the line after the last one asked for without a
// lookup).

#include "check.h"

#include "text/error.h"
#include "text/textlines.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using text::ListError;
using text::TextLines;

namespace {

// The rules, one byte at a time: a NUL ends the text; CR LF, CR and LF each end a line; an
// end of line at the very end starts no further line.
std::vector<std::string_view> referenceLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        start = i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

void checkRefusesIndex(const TextLines& lines, qint32 index)
{
    const std::string expected = "List index out of bounds (" + std::to_string(index) + ")";
    try {
        lines.at(index);
    } catch (const ListError& error) {
        FUZZ_CHECK(expected == error.what(), "at(%d) says \"%s\"", index, error.what());
        return;
    }
    FUZZ_CHECK(false, "at(%d) of %d lines gave a line", index, lines.count());
}

// The line must be the very bytes of the text the reference found.
void checkLine(const TextLines& lines, qint32 i, std::string_view expected)
{
    const QByteArrayView line = lines.at(i);
    FUZZ_CHECK(line.data() == expected.data() && line.size() == qsizetype(expected.size()),
               "line %d has %lld bytes at %p, expected %zu at %p", i, qlonglong(line.size()),
               static_cast<const void*>(line.data()), expected.size(),
               static_cast<const void*>(expected.data()));
}

void checkLines(const TextLines& lines, const std::vector<std::string_view>& expected)
{
    FUZZ_CHECK(lines.count() == qint32(expected.size()), "%d lines, expected %zu", lines.count(),
               expected.size());
    // One after the other, as the list and the search ask for them; then backwards, so that
    // each is looked up afresh.
    for (qint32 i = 0; i < lines.count(); ++i)
        checkLine(lines, i, expected[i]);
    for (qint32 i = lines.count() - 1; i >= 0; --i)
        checkLine(lines, i, expected[i]);
    checkRefusesIndex(lines, -1);
    checkRefusesIndex(lines, lines.count());
    checkRefusesIndex(lines, std::numeric_limits<qint32>::min());
}

// The bytes are handed over without a copy, so that reading past them is caught.
QByteArray wrap(std::string_view bytes)
{
    return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
}

void checkMaxCount(std::string_view text, qint32 maxCount, std::size_t lineCount)
{
    TextLines lines(maxCount);
    if (maxCount > 0)
        lines.setText("kept\n"); // a refused text must not leave this behind
    try {
        lines.setText(wrap(text));
    } catch (const ListError& error) {
        FUZZ_CHECK(lineCount > std::size_t(maxCount), "%zu lines refused with at most %d",
                   lineCount, maxCount);
        FUZZ_CHECK(std::strcmp(error.what(), "Unable to insert a line") == 0, "refused with \"%s\"",
                   error.what());
        FUZZ_CHECK(lines.count() == 0, "%d lines left after a refusal", lines.count());
        checkRefusesIndex(lines, 0);
        return;
    }
    FUZZ_CHECK(lineCount <= std::size_t(maxCount), "%zu lines taken with at most %d", lineCount,
               maxCount);
    FUZZ_CHECK(lines.count() == qint32(lineCount), "%d lines, expected %zu", lines.count(),
               lineCount);
}

void checkText(std::string_view text, qint32 maxCount)
{
    const std::vector<std::string_view> expected = referenceLines(text);
    TextLines lines;
    lines.setText(wrap(text));
    checkLines(lines, expected);
    checkMaxCount(text, maxCount, expected.size());
}

// Enough lines for several of the index's steps of 1024 lines.
constexpr std::size_t TiledLines = 4200;
constexpr std::size_t MaxTiledSize = std::size_t(1) << 16;

void checkTiled(std::string_view text, int steer)
{
    const std::string_view head = text.substr(0, text.find('\0'));
    const std::size_t headLines = referenceLines(head).size();
    if (headLines == 0)
        return;
    const std::size_t copies = TiledLines / headLines + 1;
    if (copies * head.size() + text.size() > MaxTiledSize)
        return;
    // A buffer of exactly the text's size, so that reading past its end is caught.
    const std::size_t size = copies * head.size() + text.size();
    const auto buffer = std::make_unique_for_overwrite<char[]>(size);
    for (std::size_t i = 0; i < copies; ++i)
        std::memcpy(buffer.get() + i * head.size(), head.data(), head.size());
    std::memcpy(buffer.get() + copies * head.size(), text.data(), text.size());
    const std::string_view tiled(buffer.get(), size);

    const std::vector<std::string_view> expected = referenceLines(tiled);
    TextLines lines;
    lines.setText(wrap(tiled));
    checkLines(lines, expected);
    const qint64 maxCount = qint64(expected.size()) - 64 + steer;
    checkMaxCount(tiled, qint32(std::max<qint64>(maxCount, 0)), expected.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int steer = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    checkText(text, steer);
    if (steer & 0x80)
        checkTiled(text, steer & 0x7F);
    return 0;
}
