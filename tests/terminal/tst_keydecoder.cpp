// What the terminal's keys type, decoded from the bytes terminals send for them.

#include "terminal/keydecoder.h"

#include <QTest>

class TestKeyDecoder : public QObject {
    Q_OBJECT

private slots:
    void typesWhatTheWindowGets_data();
    void typesWhatTheWindowGets();
    void loneEscIsTheKeyOnceTheWaitIsOver();
    void sequenceSplitAcrossReadsIsOneKey();
};

void TestKeyDecoder::typesWhatTheWindowGets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");

    QTest::newRow("Enter as CR") << QByteArray("\r") << QStringLiteral("\r");
    QTest::newRow("keypad Enter as LF (tmux)") << QByteArray("\n") << QStringLiteral("\r");
    QTest::newRow("command keys in numeric mode")
        << QByteArray(" +-*/0123456789") << QStringLiteral(" +-*/0123456789");
    QTest::newRow("letters") << QByteArray("aZ") << QStringLiteral("aZ");
    QTest::newRow("xterm keypad in application mode")
        << QByteArray("\x1bOk\x1bOm\x1bOj\x1bOo\x1bOq\x1bOM") << QStringLiteral("+-*/1\r");
    QTest::newRow("arrows and function keys type nothing")
        << QByteArray("\x1b[A\x1b[B\x1bOP\x1b[15~") << QString();
    QTest::newRow("Ctrl and Alt with a key type nothing")
        << QByteArray("\x01\x1bx\x1b\r") << QString();
    QTest::newRow("Backspace and Tab type nothing") << QByteArray("\x7f\t") << QString();
    QTest::newRow("Esc between keys") << QByteArray("1\x1b") << QStringLiteral("1");
}

void TestKeyDecoder::typesWhatTheWindowGets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);

    terminal::KeyDecoder decoder("xterm");
    QCOMPARE(decoder.decode(bytes), typed);
}

void TestKeyDecoder::loneEscIsTheKeyOnceTheWaitIsOver()
{
    terminal::KeyDecoder decoder("xterm");
    QCOMPARE(decoder.decode("\x1b"), QString());
    QVERIFY(decoder.waiting());
    QVERIFY(decoder.waitMilliseconds() > 0);
    QCOMPARE(decoder.decodeWaiting(), QStringLiteral("\x1b"));
    QVERIFY(!decoder.waiting());
}

void TestKeyDecoder::sequenceSplitAcrossReadsIsOneKey()
{
    terminal::KeyDecoder decoder("xterm");
    QCOMPARE(decoder.decode("\x1bO"), QString());
    QVERIFY(decoder.waiting());
    QCOMPARE(decoder.decode("k"), QStringLiteral("+"));
    QVERIFY(!decoder.waiting());
}

QTEST_APPLESS_MAIN(TestKeyDecoder)
#include "tst_keydecoder.moc"
