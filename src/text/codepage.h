#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

namespace text {

// The 8-bit text convention of this system: how the bytes of a text file become characters.
//
// With a single-byte locale character set (ISO-8859-15, CP1252, KOI8-R...) every byte is
// one character of that set. With a UTF-8 locale, or the C/POSIX one, a line that is valid
// UTF-8 is read as UTF-8 and any other line as Windows-1252, so that old texts written on
// Windows still read right.
//
// Conversions are table lookups or UTF-8 decoding, safe to use from any thread.
class CodePage {
public:
    // The convention of the process's locale (LC_CTYPE), fixed at first use.
    static const CodePage& system();

    // The convention for a locale whose character set has this name, as nl_langinfo(CODESET)
    // reports it ("UTF-8", "ANSI_X3.4-1968", "ISO-8859-15"...).
    explicit CodePage(const QByteArray& charsetName);

    // Whether every byte is a character of a single-byte set; else text is UTF-8 (or, read,
    // Windows-1252 where it is not valid UTF-8).
    bool isSingleByte() const { return singleByte_; }

    QString toUnicode(QByteArrayView bytes) const;
    // The 8-bit character for a typed character; '?' when the convention has none for it.
    char toChar(QChar character) const;
    // A text as a terminal of this locale shows it: in its single-byte set ('?' for what the
    // set lacks), or else in UTF-8.
    QByteArray toTerminalBytes(const QString& text) const;

private:
    bool singleByte_ = false;
    std::array<char16_t, 256> table_{}; // byte -> character, single-byte sets only
};

} // namespace text
