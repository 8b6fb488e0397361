#include "displaytext.h"

namespace text {

namespace {

// Enough bytes for MaxDisplayedCharacters characters in every supported set (UTF-8 takes
// up to four per character).
constexpr qsizetype MaxDecodedBytes = 4 * MaxDisplayedCharacters;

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

QString displayText(const CodePage& codePage, QByteArrayView line)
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

} // namespace text
