/*
 * Checks how CodePage turns a line's bytes into Unicode, one character into a single byte, and a
 * message into the bytes for a terminal. For each direction a _data slot fills a table of named
 * rows, and Qt Test runs the slot of the same name once per row. That slot fetches the row's
 * columns by name and builds a new CodePage from its charset, so rows share no state. The tables
 * also pin down the fallbacks: 1252 for lines that are not valid UTF-8 and for sets that can't be
 * used, and '?' for characters without a byte.
 */
#include "text/codepage.h"

#include <QTest>

using text::CodePage;
using namespace Qt::StringLiterals;

class CodePageTest : public QObject {
    Q_OBJECT

private slots:
    void toUnicode_data();
    void toUnicode();
    void toChar_data();
    void toChar();
    void toTerminalBytes_data();
    void toTerminalBytes();
};

// Column names and types must match the QFETCH lines in toUnicode(), or the row fails when it
// runs.
void CodePageTest::toUnicode_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("ASCII") << QByteArray("UTF-8") << QByteArray("Ola, mundo") << u"Ola, mundo"_s;
    QTest::newRow("valid UTF-8") << QByteArray("UTF-8")
                                 << QByteArray("a\xC3\xA7\xC3\xA3o \xE2\x82\xAC")
                                 << u"a\u00E7\u00E3o \u20AC"_s;
    // The mark's three bytes decode to U+FEFF, which stays as the first character. The literal is
    // cut in two because "\xBFa" would be read as one longer hex escape.
    QTest::newRow("byte-order mark kept") << QByteArray("utf8")
                                          << QByteArray("\xEF\xBB\xBF"
                                                        "a")
                                          << u"\uFEFFa"_s;
    QTest::newRow("four-byte UTF-8")
        << QByteArray("UTF-8") << QByteArray("\xF0\x9F\x98\x80") << u"\U0001F600"_s;
    // 0xE7 announces a three-byte sequence, but 0xE3 can't continue one, so the line isn't UTF-8.
    QTest::newRow("Latin-1 bytes read as 1252")
        << QByteArray("UTF-8") << QByteArray("a\xE7\xE3o") << u"a\u00E7\u00E3o"_s;
    QTest::newRow("1252 0x80 and 0x9F")
        << QByteArray("UTF-8") << QByteArray("\x80\x9F") << u"\u20AC\u0178"_s;
    QTest::newRow("1252 quotes and dash")
        << QByteArray("UTF-8") << QByteArray("\x93x\x94\x96") << u"\u201Cx\u201D\u2013"_s;
    // The five bytes 1252 leaves unassigned become the control characters of the same number, so
    // none is lost.
    QTest::newRow("1252 undefined bytes")
        << QByteArray("UTF-8") << QByteArray("\x81\x8D\x8F\x90\x9D")
        << u"\u0081\u008D\u008F\u0090\u009D"_s;
    // One bad sequence makes the whole line 1252, the valid UTF-8 in it included.
    QTest::newRow("mixed line") << QByteArray("UTF-8") << QByteArray("\xC3\xA9\xE9")
                                << u"\u00C3\u00A9\u00E9"_s;
    QTest::newRow("truncated sequence")
        << QByteArray("UTF-8") << QByteArray("a\xC3") << u"a\u00C3"_s;
    // 0xC0 0xAF would be "/" (0x2F) spelt in two bytes, a form UTF-8 forbids.
    QTest::newRow("overlong") << QByteArray("UTF-8") << QByteArray("\xC0\xAF") << u"\u00C0\u00AF"_s;
    // These bytes would encode U+D800, half of a surrogate pair.
    QTest::newRow("encoded surrogate")
        << QByteArray("UTF-8") << QByteArray("\xED\xA0\x80") << u"\u00ED\u00A0\u20AC"_s;
    // These bytes would encode U+110000, one past the last code point.
    QTest::newRow("past U+10FFFF")
        << QByteArray("UTF-8") << QByteArray("\xF4\x90\x80\x80") << u"\u00F4\u0090\u20AC\u20AC"_s;
    // Noncharacters are well-formed UTF-8, and the replacement character is one like others.
    QTest::newRow("noncharacters and U+FFFD")
        << QByteArray("UTF-8") << QByteArray("\xEF\xBF\xBE\xF0\x9F\xBF\xBF\xEF\xBF\xBD")
        << u"\uFFFE\U0001FFFF\uFFFD"_s;
    QTest::newRow("C locale reads like UTF-8")
        << QByteArray("ANSI_X3.4-1968") << QByteArray("\xC3\xA7|\xE7") << u"\u00C3\u00A7|\u00E7"_s;
    QTest::newRow("ISO-8859-15 euro")
        << QByteArray("ISO-8859-15") << QByteArray("\xA4\xE7\xBD") << u"\u20AC\u00E7\u0153"_s;
    // The bytes are valid UTF-8 for one letter, yet a single-byte set named by the locale takes
    // each as its own character.
    QTest::newRow("ISO-8859-15 never UTF-8")
        << QByteArray("ISO-8859-15") << QByteArray("\xC3\xA7") << u"\u00C3\u00A7"_s;
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << QByteArray("\xC1\xC2") << u"\u0430\u0431"_s;
    // Named outright, CP1252 gives U+FFFD for 0x81, while the fallback above gives U+0081.
    QTest::newRow("iconv's CP1252 undefined byte")
        << QByteArray("CP1252") << QByteArray("\x80\x81") << u"\u20AC\uFFFD"_s;
    QTest::newRow("multibyte set falls back")
        << QByteArray("EUC-JP") << QByteArray("\x80\xE7") << u"\u20AC\u00E7"_s;
    QTest::newRow("unknown set falls back")
        << QByteArray("NO-SUCH-CHARSET") << QByteArray("\xC3\xA7\x80") << u"\u00C3\u00A7\u20AC"_s;
}

void CodePageTest::toUnicode()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(CodePage(charset).toUnicode(bytes), text);
}

void CodePageTest::toChar_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QChar>("character");
    QTest::addColumn<char>("byte");

    QTest::newRow("ASCII") << QByteArray("UTF-8") << QChar(u'+') << '+';
    QTest::newRow("Enter") << QByteArray("UTF-8") << QChar(u'\r') << '\r';
    // The result is one char, so under UTF-8 the letter becomes its 1252 byte, not its two UTF-8
    // bytes.
    QTest::newRow("Latin-1 letter") << QByteArray("UTF-8") << QChar(u'\u00E7') << '\xE7';
    QTest::newRow("1252 euro") << QByteArray("UTF-8") << QChar(u'\u20AC') << '\x80';
    QTest::newRow("1252 Y diaeresis") << QByteArray("UTF-8") << QChar(u'\u0178') << '\x9F';
    QTest::newRow("1252 undefined byte") << QByteArray("UTF-8") << QChar(u'\u0081') << '\x81';
    // Byte 0x80 is already the euro sign, so U+0080 has none, unlike U+0081 in the row before.
    QTest::newRow("C1 control 1252 lacks") << QByteArray("UTF-8") << QChar(u'\u0080') << '?';
    QTest::newRow("not in 1252") << QByteArray("UTF-8") << QChar(u'\u0430') << '?';
    QTest::newRow("C locale") << QByteArray("ANSI_X3.4-1968") << QChar(u'\u00E3') << '\xE3';
    QTest::newRow("ISO-8859-15 euro") << QByteArray("ISO-8859-15") << QChar(u'\u20AC') << '\xA4';
    QTest::newRow("ISO-8859-15 lacks currency sign")
        << QByteArray("ISO-8859-15") << QChar(u'\u00A4') << '?';
    QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << QChar(u'\u0430') << '\xC1';
    // Decoding can yield U+FFFD for an undefined byte, but encoding must not turn it back into
    // one.
    QTest::newRow("replacement is no byte") << QByteArray("CP1252") << QChar(u'\uFFFD') << '?';
}

void CodePageTest::toChar()
{
    QFETCH(QByteArray, charset);
    QFETCH(QChar, character);
    QFETCH(char, byte);

    QCOMPARE(CodePage(charset).toChar(character), byte);
}

// A message's accents as the terminal of the locale shows them.
void CodePageTest::toTerminalBytes_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    const QString invalid = QStringLiteral("Arquivo inválido");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << invalid
                           << QByteArray("Arquivo inv\xC3\xA1lido");
    // Here the C locale writes UTF-8, whereas toChar() gives a 1252 byte for the same charset.
    QTest::newRow("C locale: UTF-8")
        << QByteArray("ANSI_X3.4-1968") << invalid << QByteArray("Arquivo inv\xC3\xA1lido");
    QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1") << invalid
                                << QByteArray("Arquivo inv\xE1lido");
    QTest::newRow("ISO-8859-15, its euro")
        << QByteArray("ISO-8859-15") << QStringLiteral("ção €") << QByteArray("\xE7\xE3o \xA4");
    // Only the missing letter becomes '?'; the rest of the message stays readable.
    QTest::newRow("KOI8-R lacks the accents")
        << QByteArray("KOI8-R") << QStringLiteral("Serviço") << QByteArray("Servi?o");
}

void CodePageTest::toTerminalBytes()
{
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(CodePage(charset).toTerminalBytes(text), bytes);
}

// No application object is created, so what is tested here has to work without one.
QTEST_APPLESS_MAIN(CodePageTest)
#include "tst_codepage.moc"
