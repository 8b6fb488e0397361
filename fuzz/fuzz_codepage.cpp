// Decodes arbitrary bytes the ways the program can and checks the characters:
// - UTF-8 locale and the C locale: strictly valid UTF-8 reads as UTF-8 (checked against a
//   decoder written here), anything else as Windows-1252 (checked against iconv's), one
//   character per byte, every one typed back to its own byte;
// - ISO-8859-15: one character per byte, every one typed back to its own byte;
// - the list's display text: at most its length in characters, no half of a surrogate pair
//   at its end, and the reading the whole line would get when its start decides alike.
// The bytes are also repeated past the length at which the display cuts a line, so that the
// cut meets every kind of character.

#include "check.h"

#include "text/codepage.h"
#include "text/displaytext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <string_view>

using text::CodePage;

namespace {

constexpr qsizetype ShownCharacters = text::MaxDisplayedCharacters;
// The display decodes only this many bytes of a line, less the end of a cut character.
constexpr std::size_t DecidingBytes = 4 * ShownCharacters;

QByteArrayView view(std::string_view bytes)
{
    return QByteArrayView(bytes.data(), qsizetype(bytes.size()));
}

unsigned char byteAt(std::string_view bytes, std::size_t i)
{
    return static_cast<unsigned char>(bytes[i]);
}

struct Utf8Prefix {
    std::size_t length = 0; // bytes of whole, well-formed characters from the start
    QString text;           // those characters
};

// RFC 3629: the shortest form only, no surrogates, nothing past U+10FFFF.
Utf8Prefix wellFormedPrefix(std::string_view bytes)
{
    Utf8Prefix prefix;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = byteAt(bytes, i);
        std::size_t length = 1;
        char32_t code = lead;
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else if (lead >= 0x80) {
            break;
        }
        if (bytes.size() - i < length)
            break;
        std::size_t k = 1;
        for (; k < length && (byteAt(bytes, i + k) & 0xC0) == 0x80; ++k)
            code = code << 6 | (byteAt(bytes, i + k) & 0x3F);
        if (k < length || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            break;
        if (QChar::requiresSurrogates(code)) {
            prefix.text += QChar(QChar::highSurrogate(code));
            prefix.text += QChar(QChar::lowSurrogate(code));
        } else {
            prefix.text += QChar(char16_t(code));
        }
        i += length;
        prefix.length = i;
    }
    return prefix;
}

// Windows-1252 as the C library converts it. The five bytes it leaves undefined read as the
// control characters of the same number.
std::array<char16_t, 256> windows1252Table()
{
    std::array<char16_t, 256> table{};
    iconv_t converter = iconv_open("UTF-16LE", "CP1252");
    FUZZ_CHECK(converter != iconv_t(-1), "no CP1252 in iconv");
    for (int byte = 0; byte < 256; ++byte) {
        char input = char(byte);
        char* in = &input;
        std::size_t inLeft = 1;
        unsigned char output[2];
        char* out = reinterpret_cast<char*>(output);
        std::size_t outLeft = sizeof output;
        const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != std::size_t(-1);
        table[std::size_t(byte)] =
            converted ? char16_t(output[0] | output[1] << 8) : char16_t(byte);
    }
    iconv_close(converter);
    return table;
}

// Each byte its Windows-1252 character, and toChar() gives every byte back.
bool readsAsWindows1252(const CodePage& page, std::string_view bytes, const QString& text)
{
    static const std::array<char16_t, 256> table = windows1252Table();
    if (text.size() != qsizetype(bytes.size()))
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const QChar character = text[qsizetype(i)];
        if (character.unicode() != table[byteAt(bytes, i)] || page.toChar(character) != bytes[i])
            return false;
    }
    return true;
}

void checkUtf8ElseWindows1252(const CodePage& page, std::string_view bytes)
{
    const QString text = page.toUnicode(view(bytes));
    const Utf8Prefix utf8 = wellFormedPrefix(bytes);
    if (utf8.length < bytes.size()) {
        FUZZ_CHECK(readsAsWindows1252(page, bytes, text),
                   "%zu bytes, not UTF-8 from byte %zu, read as %lld characters", bytes.size(),
                   utf8.length, qlonglong(text.size()));
        return;
    }
    FUZZ_CHECK(text == utf8.text, "%zu bytes of UTF-8 read as %lld characters, expected %lld",
               bytes.size(), qlonglong(text.size()), qlonglong(utf8.text.size()));
    // A second opinion, where Qt's reading does not drop a byte-order mark.
    if (!bytes.starts_with("\xEF\xBB\xBF"))
        FUZZ_CHECK(text == QString::fromUtf8(view(bytes)), "%zu bytes read unlike Qt",
                   bytes.size());
    for (const QChar character : text) {
        const char byte = page.toChar(character);
        const char16_t code = character.unicode();
        FUZZ_CHECK((code >= 0x80 && code < 0xA0) || code > 0xFF || byte == char(code),
                   "U+%04X typed as byte %02X", unsigned(code), unsigned(byte & 0xFF));
    }
}

void checkSingleByte(const CodePage& page, std::string_view bytes)
{
    const QString text = page.toUnicode(view(bytes));
    FUZZ_CHECK(text.size() == qsizetype(bytes.size()), "%zu bytes read as %lld characters",
               bytes.size(), qlonglong(text.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = byteAt(bytes, i);
        const QChar character = text[qsizetype(i)];
        FUZZ_CHECK(byte >= 0x80 || character.unicode() == byte, "byte %02X read as U+%04X",
                   unsigned(byte), unsigned(character.unicode()));
        FUZZ_CHECK(page.toChar(character) == bytes[i], "byte %02X read as U+%04X typed as %02X",
                   unsigned(byte), unsigned(character.unicode()),
                   unsigned(page.toChar(character) & 0xFF));
    }
}

// What a row can show of a text: its first characters, never half a surrogate pair.
QString shownPart(QString text)
{
    if (text.size() > ShownCharacters)
        text.truncate(ShownCharacters - (text[ShownCharacters - 1].isHighSurrogate() ? 1 : 0));
    return text;
}

void checkDisplayedShape(const QString& shown, std::size_t lineSize)
{
    FUZZ_CHECK(shown.size() <= ShownCharacters, "%zu bytes shown as %lld characters", lineSize,
               qlonglong(shown.size()));
    FUZZ_CHECK(shown.isEmpty() || !shown.back().isHighSurrogate(),
               "%zu bytes shown ending in half a surrogate pair", lineSize);
}

// Under UTF-8-else-Windows-1252 the decoded start of the line decides the reading: a line
// that is UTF-8 past that start reads as UTF-8, cut after its last whole character there; a
// line broken before it reads as Windows-1252. Broken within the last few bytes of the start,
// either is right, depending on where the cut falls.
void checkDisplayUtf8ElseWindows1252(const CodePage& page, std::string_view line)
{
    const QString shown = text::displayText(page, view(line));
    checkDisplayedShape(shown, line.size());

    const Utf8Prefix utf8 = wellFormedPrefix(line);
    const std::string_view head = line.substr(0, ShownCharacters);
    if (utf8.length == line.size() || utf8.length > DecidingBytes) {
        const QString expected = shownPart(wellFormedPrefix(line.substr(0, DecidingBytes)).text);
        FUZZ_CHECK(shown == expected, "%zu bytes of UTF-8 shown as %lld characters, expected %lld",
                   line.size(), qlonglong(shown.size()), qlonglong(expected.size()));
    } else if (line.size() <= DecidingBytes || utf8.length < DecidingBytes - 3) {
        FUZZ_CHECK(readsAsWindows1252(page, head, shown),
                   "%zu bytes, not UTF-8 from byte %zu, shown as %lld characters", line.size(),
                   utf8.length, qlonglong(shown.size()));
    } else {
        const qsizetype least = std::min(
            wellFormedPrefix(line.substr(0, DecidingBytes - 3)).text.size(), ShownCharacters - 1);
        const bool asUtf8 = shown.size() >= least && utf8.text.startsWith(shown);
        FUZZ_CHECK(asUtf8 || readsAsWindows1252(page, head, shown),
                   "%zu bytes, not UTF-8 from byte %zu, shown as %lld characters", line.size(),
                   utf8.length, qlonglong(shown.size()));
    }
}

void checkDisplaySingleByte(const CodePage& page, std::string_view line)
{
    const QString shown = text::displayText(page, view(line));
    checkDisplayedShape(shown, line.size());
    const QString expected = page.toUnicode(view(line.substr(0, ShownCharacters)));
    FUZZ_CHECK(shown == expected, "%zu bytes shown as %lld characters, expected %lld", line.size(),
               qlonglong(shown.size()), qlonglong(expected.size()));
}

// Built once: iconv makes the single-byte table.
const CodePage& utf8Page()
{
    static const CodePage page("UTF-8");
    return page;
}

const CodePage& asciiPage()
{
    static const CodePage page("ANSI_X3.4-1968");
    return page;
}

const CodePage& latin9Page()
{
    static const CodePage page("ISO-8859-15");
    return page;
}

void checkLine(std::string_view line)
{
    checkUtf8ElseWindows1252(utf8Page(), line);
    checkUtf8ElseWindows1252(asciiPage(), line);
    checkSingleByte(latin9Page(), line);
    checkDisplayUtf8ElseWindows1252(utf8Page(), line);
    checkDisplaySingleByte(latin9Page(), line);
}

// Long enough for the display to cut it.
constexpr std::size_t LongLine = DecidingBytes + 100;

void checkLongLine(std::string_view bytes)
{
    // A buffer of exactly the line's size, so that reading past its end is caught.
    const std::size_t copies = LongLine / bytes.size() + 1;
    const std::size_t size = copies * bytes.size();
    const auto buffer = std::make_unique_for_overwrite<char[]>(size);
    for (std::size_t i = 0; i < copies; ++i)
        std::memcpy(buffer.get() + i * bytes.size(), bytes.data(), bytes.size());
    const std::string_view line(buffer.get(), size);
    checkDisplayUtf8ElseWindows1252(utf8Page(), line);
    checkDisplaySingleByte(latin9Page(), line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkLine(bytes);
    if (!bytes.empty() && bytes.size() < LongLine)
        checkLongLine(bytes);
    return 0;
}
