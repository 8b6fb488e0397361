#include "text/codepage.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace text {

namespace {

constexpr char16_t Replacement = u'\uFFFD';

// Windows-1252 for the bytes 0x80 to 0x9F; every other byte is the Latin-1 character of the
// same number. The five bytes Windows leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) read
// as the control characters of the same number, as Windows itself converts them.
constexpr std::array<char16_t, 32> Windows1252High = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

char16_t windows1252(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? Windows1252High[byte - 0x80] : char16_t(byte);
}

// Replaces text with the bytes read as Windows-1252, one character per byte.
void readAsWindows1252(QByteArrayView bytes, QString& text)
{
    text.resize(bytes.size());
    std::transform(bytes.begin(), bytes.end(), text.data(),
                   [](char byte) { return QChar(windows1252(static_cast<unsigned char>(byte))); });
}

// Strict UTF-8 (RFC 3629) reads as UTF-8; Qt's decoder flags overlong forms, surrogates,
// anything past U+10FFFF and a cut sequence as errors, in the decoding pass itself. Any
// other text reads as Windows-1252.
QString decodeUtf8ElseWindows1252(QByteArrayView bytes)
{
    // The bytes are taken as they are: a byte-order mark stays a character.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        // Its room already holds one character per byte. Refilled, it costs no second string:
        // with two at once, a line of 100 KB read ten times slower.
        readAsWindows1252(bytes, text);
    }
    return text;
}

bool isUtf8Name(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    return lower == "utf-8" || lower == "utf8";
}

bool isAsciiName(const QByteArray& name)
{
    // The C and POSIX locales report plain ASCII under its standard's name.
    const QByteArray lower = name.toLower();
    return lower == "ansi_x3.4-1968" || lower == "ascii" || lower == "us-ascii";
}

// Converts each byte on its own with iconv. Returns false when the set is not a single-byte
// one: some byte only begins a character, or a byte gives no character or several.
bool buildSingleByteTable(const QByteArray& charsetName, std::array<char16_t, 256>& table)
{
    iconv_t converter = iconv_open("UTF-32LE", charsetName.constData());
    if (converter == iconv_t(-1))
        return false;
    bool singleByte = true;
    for (int byte = 0; byte < 256 && singleByte; ++byte) {
        iconv(converter, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        char input = char(byte);
        char* in = &input;
        std::size_t inLeft = 1;
        unsigned char output[16];
        char* out = reinterpret_cast<char*>(output);
        std::size_t outLeft = sizeof output;
        const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
        if (converted == std::size_t(-1) && errno == EILSEQ) {
            table[std::size_t(byte)] = Replacement;
            continue;
        }
        if (converted == std::size_t(-1) || sizeof output - outLeft != 4) {
            singleByte = false;
            continue;
        }
        const char32_t code = char32_t(output[0]) | char32_t(output[1]) << 8 |
                              char32_t(output[2]) << 16 | char32_t(output[3]) << 24;
        table[std::size_t(byte)] = code > 0xFFFF ? Replacement : char16_t(code);
    }
    iconv_close(converter);
    return singleByte;
}

} // namespace

const CodePage& CodePage::system()
{
    static const CodePage page(QByteArray(nl_langinfo(CODESET)));
    return page;
}

CodePage::CodePage(const QByteArray& charsetName)
{
    // UTF-8 and ASCII locales, and multibyte sets this reader cannot cut into lines
    // anyway, use the UTF-8-else-Windows-1252 reading.
    if (isUtf8Name(charsetName) || isAsciiName(charsetName))
        return;
    singleByte_ = buildSingleByteTable(charsetName, table_);
}

QString CodePage::toUnicode(QByteArrayView bytes) const
{
    if (singleByte_) {
        QString text(bytes.size(), Qt::Uninitialized);
        std::transform(bytes.begin(), bytes.end(), text.data(), [this](char byte) {
            return QChar(table_[static_cast<unsigned char>(byte)]);
        });
        return text;
    }
    return decodeUtf8ElseWindows1252(bytes);
}

char CodePage::toChar(QChar character) const
{
    const char16_t code = character.unicode();
    if (code < 0x80)
        return char(code);
    if (singleByte_) {
        const auto found = std::find(table_.begin(), table_.end(), code);
        return found != table_.end() && code != Replacement ? char(found - table_.begin()) : '?';
    }
    if (code >= 0xA0 && code <= 0xFF)
        return char(code);
    const auto found = std::find(Windows1252High.begin(), Windows1252High.end(), code);
    return found != Windows1252High.end() ? char(0x80 + (found - Windows1252High.begin())) : '?';
}

QByteArray CodePage::toTerminalBytes(const QString& text) const
{
    if (!singleByte_)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar character : text)
        bytes += toChar(character);
    return bytes;
}

} // namespace text
