#include "text/toint32.h"

#include <limits>

namespace text {

namespace {

constexpr qint64 Int32Max = std::numeric_limits<qint32>::max();

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads digits of the given base up to the end of text; nothing else may follow. The
// magnitude may reach limit; past it the reading fails, however many digits follow.
bool readDigits(QByteArrayView text, int base, qint64 limit, qint64& magnitude)
{
    if (text.isEmpty())
        return false;
    magnitude = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return false;
    }
    return true;
}

// The length of a hexadecimal prefix at the start of text, 0 when there is none.
qsizetype hexPrefixLength(QByteArrayView text)
{
    if (text.startsWith("0x") || text.startsWith("0X"))
        return 2;
    if (text.startsWith('$') || text.startsWith('x') || text.startsWith('X'))
        return 1;
    return 0;
}

} // namespace

Int32Conversion toInt32(QByteArrayView text)
{
    while (text.startsWith(' '))
        text = text.sliced(1);

    qint64 magnitude = 0;
    if (const qsizetype prefix = hexPrefixLength(text)) {
        if (!readDigits(text.sliced(prefix), 16, Int32Max, magnitude))
            return {};
        return {qint32(magnitude), true};
    }

    const bool negative = text.startsWith('-');
    if (negative || text.startsWith('+'))
        text = text.sliced(1);
    // The negative range reaches one further than the positive one.
    if (!readDigits(text, 10, negative ? Int32Max + 1 : Int32Max, magnitude))
        return {};
    return {qint32(negative ? -magnitude : magnitude), true};
}

} // namespace text
