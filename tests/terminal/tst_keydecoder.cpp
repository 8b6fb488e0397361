// What the terminal's keys type, decoded from the bytes terminals send for them.

#include "terminal/keys/keydecoder.h"

#include <QTest>

using terminal::KeyDecoder;
using terminal::TerminalKey;
using terminal::TerminalKeys;

namespace {

// Ordinary text with the bytes 0x90, 0x9B and 0x9D inside its characters: a closing quote
// (E2 80 9D), Cyrillic (D0 9B, D0 9D, D0 90) and CJK.
const QString PastedText = QStringLiteral("\u201cAspas\u201d, \u041b\u041d\u0410 "
                                          "\u0434\u043e\u043c \u4e2d\u6587\u5b57.");

// Bytes fed in reads of at most chunk bytes each.
QString decodeInChunks(KeyDecoder& decoder, const QByteArray& bytes, int chunk)
{
    // mid() clips the last piece: 10 bytes by 4 are fed as 4, 4 and 2. A sequence cut at the very
    // end may still wait in the decoder, so the caller finishes with decodeWaiting().
    QString typed;
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        typed += textOf(decoder.decode(bytes.mid(at, chunk)));
    return typed;
}

} // namespace

// Each test, and each row of the tables, makes its own decoder, so no half-read sequence passes
// from one to the next. Most compare only the text typed; commandKeys() also compares key and
// modifiers, since function keys have no text.
class TestKeyDecoder : public QObject {
    Q_OBJECT

private slots:
    void typesWhatTheWindowGets_data();
    void typesWhatTheWindowGets();
    void commandKeys_data();
    void commandKeys();
    void loneEscIsTheKeyOnceTheWaitIsOver();
    void sequenceSplitAcrossReadsIsOneKey();
    void everyByteIsTakenAndTheKeysAfterWork_data();
    void everyByteIsTakenAndTheKeysAfterWork();
};

void TestKeyDecoder::typesWhatTheWindowGets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");

    QTest::newRow("Enter as CR") << QByteArray("\r") << QStringLiteral("\r");
    QTest::newRow("keypad Enter as LF (tmux)") << QByteArray("\n") << QStringLiteral("\r");
    QTest::newRow("command keys in numeric mode")
        << QByteArray(" +-*/.,0123456789") << QStringLiteral(" +-*/.,0123456789");
    QTest::newRow("letters") << QByteArray("aZ") << QStringLiteral("aZ");
    // Each sequence of three bytes gives one character, in order: Esc O k is the plus, Esc O q the
    // 1, and Esc O M is Enter.
    QTest::newRow("xterm keypad in application mode")
        << QByteArray("\x1bOk\x1bOm\x1bOj\x1bOo\x1bOq\x1bOn\x1bOl\x1bOM")
        << QStringLiteral("+-*/1.,\r");
    QTest::newRow("arrows and function keys type nothing")
        << QByteArray("\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[1;5A") << QString();
    // Ctrl-A, Alt-x and Alt-Enter: an Esc with a key right behind it counts as Alt, so neither the
    // Esc nor the Enter is typed.
    QTest::newRow("Ctrl and Alt with a key type nothing")
        << QByteArray("\x01\x1bx\x1b\r") << QString();
    QTest::newRow("Backspace and Tab type nothing") << QByteArray("\x7f\t") << QString();
    // Nothing follows the Esc, so it may still open a sequence and is held back. The test never
    // calls decodeWaiting(), so only the 1 comes out.
    QTest::newRow("Esc between keys") << QByteArray("1\x1b") << QStringLiteral("1");
    QTest::newRow("UTF-8 characters") << PastedText.toUtf8() << PastedText;
}

void TestKeyDecoder::typesWhatTheWindowGets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);

    KeyDecoder decoder("xterm", KeyDecoder::Characters::Utf8);
    QCOMPARE(textOf(decoder.decode(bytes)), typed);
}

// The reader's keys that type no character, as xterm, tmux and the Linux console send them:
// each function key, and Ctrl with Up, Down, Page Up and Page Down where the terminal has them;
// other keys typing nothing give none, and characters around them are still typed.
void TestKeyDecoder::commandKeys_data()
{
    QTest::addColumn<QByteArray>("term");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TerminalKeys>("keys");

    // Qt numbers its function keys in a row, so 6 gives Key_F1 + 5, which is Key_F6.
    const auto function = [](int number) {
        return TerminalKey{Qt::Key_F1 + number - 1, Qt::NoModifier, {}};
    };
    const auto withCtrl = [](int key) { return TerminalKey{key, Qt::ControlModifier, {}}; };
    // F4 is not among them: eight keys, matched by eight sequences in each terminal's bytes below.
    const TerminalKeys functionKeys{function(1), function(2), function(3), function(5),
                                    function(6), function(7), function(8), function(9)};
    const TerminalKeys ctrlMoves{withCtrl(Qt::Key_Up), withCtrl(Qt::Key_Down),
                                 withCtrl(Qt::Key_PageUp), withCtrl(Qt::Key_PageDown)};
    // The number in a sequence is not the key's own: 15 is F5, but 17 is F6, as 16 is skipped.
    const QByteArray xtermFunctionKeys(
        "\x1bOP\x1bOQ\x1bOR\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~");
    // The number after the semicolon is 1 plus the modifiers, Ctrl counting 4, hence 5. Up and
    // Down end in A and B, while Page Up and Page Down are 5 and 6 before the tilde.
    const QByteArray xtermCtrlMoves("\x1b[1;5A\x1b[1;5B\x1b[5;5~\x1b[6;5~");

    QTest::newRow("xterm: F1 to F9") << QByteArray("xterm") << xtermFunctionKeys << functionKeys;
    QTest::newRow("xterm: Ctrl with the arrows and Page keys")
        << QByteArray("xterm") << xtermCtrlMoves << ctrlMoves;
    QTest::newRow("tmux: F1 to F9")
        << QByteArray("tmux-256color") << xtermFunctionKeys << functionKeys;
    QTest::newRow("tmux: Ctrl with the arrows and Page keys")
        << QByteArray("tmux-256color") << xtermCtrlMoves << ctrlMoves;
    QTest::newRow("screen (tmux's older TERM): F1 to F9")
        << QByteArray("screen") << xtermFunctionKeys << functionKeys;
    // The console has its own form for F1 to F5, Esc [ [ and a letter from A to E, with D left out
    // here for F4. From F6 on the bytes are xterm's.
    QTest::newRow("Linux console: F1 to F9")
        << QByteArray("linux")
        << QByteArray("\x1b[[A\x1b[[B\x1b[[C\x1b[[E\x1b[17~\x1b[18~\x1b[19~\x1b[20~")
        << functionKeys;
    QTest::newRow("Linux console: its arrows and Page keys, without Ctrl, give none")
        << QByteArray("linux") << QByteArray("\x1b[A\x1b[B\x1b[5~\x1b[6~") << TerminalKeys{};
    QTest::newRow("between characters, in order")
        << QByteArray("xterm") << QByteArray("+\x1b[17~\r")
        << TerminalKeys{{Qt::Key_Plus, Qt::NoModifier, "+"},
                        function(6),
                        {Qt::Key_Return, Qt::NoModifier, "\r"}};
    // By the same sum 2 is Shift and 3 is Alt, so these are Shift+F1, Alt+F5, Up, Alt+Down and
    // Page Up.
    QTest::newRow("with Shift or Alt, or the arrows alone: none")
        << QByteArray("xterm") << QByteArray("\x1b[1;2P\x1b[15;3~\x1b[A\x1b[1;3B\x1b[5~")
        << TerminalKeys{};
}

void TestKeyDecoder::commandKeys()
{
    QFETCH(QByteArray, term);
    QFETCH(QByteArray, bytes);
    QFETCH(TerminalKeys, keys);

    KeyDecoder decoder(term, KeyDecoder::Characters::Utf8);
    TerminalKeys got = decoder.decode(bytes);
    // Brings out anything still held, so that a leftover Esc would show up as an extra key.
    got += decoder.decodeWaiting();
    // A failed QCOMPARE leaves the function, so the loop below never indexes past the end of got.
    QCOMPARE(got.size(), keys.size());
    for (qsizetype at = 0; at < keys.size(); ++at) {
        QCOMPARE(got[at].key, keys[at].key);
        QCOMPARE(got[at].modifiers, keys[at].modifiers);
        QCOMPARE(got[at].text, keys[at].text);
    }
}

void TestKeyDecoder::loneEscIsTheKeyOnceTheWaitIsOver()
{
    KeyDecoder decoder("xterm", KeyDecoder::Characters::Utf8);
    // A lone Esc may be the first byte of a sequence, so it gives nothing yet. The test does not
    // sit out the wait: calling decodeWaiting() stands for its end.
    QCOMPARE(textOf(decoder.decode("\x1b")), QString());
    QVERIFY(decoder.waiting());
    QVERIFY(decoder.waitMilliseconds() > 0);
    QCOMPARE(textOf(decoder.decodeWaiting()), QStringLiteral("\x1b"));
    QVERIFY(!decoder.waiting());
}

void TestKeyDecoder::sequenceSplitAcrossReadsIsOneKey()
{
    KeyDecoder decoder("xterm", KeyDecoder::Characters::Utf8);
    QCOMPARE(textOf(decoder.decode("\x1bO")), QString());
    QVERIFY(decoder.waiting());
    // Were the first two bytes forgotten between the reads, this would type a plain k.
    QCOMPARE(textOf(decoder.decode("k")), QStringLiteral("+"));
    QVERIFY(!decoder.waiting());
}

void TestKeyDecoder::everyByteIsTakenAndTheKeysAfterWork_data()
{
    QTest::addColumn<KeyDecoder::Characters>("characters");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<QString>("typed"); // what the bytes type; null when anything may do

    // The text is 37 bytes in UTF-8, so 3000 / 37 + 1 makes 82 copies, or 3034 bytes: under 4096,
    // so the first row feeds them in one read.
    const QByteArray paste = PastedText.toUtf8().repeated(3000 / PastedText.toUtf8().size() + 1);
    // Repeated by the count of bytes, not of characters, so that it matches the paste copy for
    // copy.
    const QString pasted = PastedText.repeated(3000 / PastedText.toUtf8().size() + 1);
    QTest::newRow("3 KB of UTF-8 at once")
        << KeyDecoder::Characters::Utf8 << paste << 4096 << pasted;
    QTest::newRow("3 KB of UTF-8 in a terminal's reads")
        << KeyDecoder::Characters::Utf8 << paste << 256 << pasted;
    // 7 and 37 share no factor, so the cuts come to fall at every place in the text, inside each
    // of its longer characters too.
    QTest::newRow("3 KB of UTF-8 a few bytes at a time")
        << KeyDecoder::Characters::Utf8 << paste << 7 << pasted;
    QTest::newRow("3 KB of UTF-8 on a terminal of single bytes")
        << KeyDecoder::Characters::SingleBytes << paste << 256 << QString();
    // Esc ] opens a string that needs a terminator, and none comes in its 2002 bytes. The keys
    // sent afterwards must not be swallowed as more of it.
    const QByteArray endless = "\x1b]" + QByteArray(2000, 'a');
    QTest::newRow("a sequence that never ends")
        << KeyDecoder::Characters::Utf8 << endless << 256 << QString();
    // libtermkey 0.22 alone crashes on these.
    QTest::newRow("CSI sequences with an intermediate byte")
        << KeyDecoder::Characters::Utf8 << QByteArray("\x1b[ A\x1b[1 P\x1b[ Z\x9b A") << 3
        << QString();
    QTest::newRow("a CSI sequence with a number past any character's")
        << KeyDecoder::Characters::Utf8 << QByteArray("\x1b[36666666666666666666666u") << 256
        << QString();
    QTest::newRow("CSI sequences with an intermediate byte, single bytes")
        << KeyDecoder::Characters::SingleBytes << QByteArray("\x9b A\x1b[2$B") << 256 << QString();
    // Taken as single bytes, 0x90, 0x9B and 0x9D each open a sequence as Esc P, Esc [ and Esc ]
    // do; here 2100 of them come with no end.
    QTest::newRow("C1 openers that never end")
        << KeyDecoder::Characters::SingleBytes << QByteArray("\x90\x9b\x9d").repeated(700) << 256
        << QString();
}

// However many bytes come and however they are cut, all are taken, and the keys typed after
// them are the keys typed.
void TestKeyDecoder::everyByteIsTakenAndTheKeysAfterWork()
{
    QFETCH(KeyDecoder::Characters, characters);
    QFETCH(QByteArray, bytes);
    QFETCH(int, chunk);
    QFETCH(QString, typed);

    KeyDecoder decoder("xterm", characters);
    QString got = decodeInChunks(decoder, bytes, chunk);
    // Ends any sequence still open, so that the keys typed below are not taken as its
    // continuation.
    got += textOf(decoder.decodeWaiting());
    // Null and empty differ here: a row made with QString() skips the comparison, and only the
    // keys afterwards are checked.
    if (!typed.isNull())
        QCOMPARE(got, typed);
    QCOMPARE(textOf(decoder.decode(" +\r")), QStringLiteral(" +\r"));
}

// No application object is made: the decoder is called directly, and no test here needs an event
// loop.
QTEST_APPLESS_MAIN(TestKeyDecoder)
#include "tst_keydecoder.moc"
