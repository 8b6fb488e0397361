/*
 * Checks text::toInt32 row by row: converts_data() lists input texts with the success flag and
 * number expected for each, and Qt Test calls converts() once per row to compare both. The first
 * rows must convert: blanks in front, one sign, leading zeros, and hex after $, x or 0x. The rest
 * must be refused with a value of 0, for overflow, missing digits, signed hex or stray characters.
 */
#include "text/toint32.h"

#include <QTest>

class ToInt32Test : public QObject {
    Q_OBJECT

private slots:
    void converts_data();
    void converts();
};

void ToInt32Test::converts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint32>("value");

    QTest::newRow("decimal") << QByteArray("12") << true << 12;
    QTest::newRow("leading blanks") << QByteArray("   12") << true << 12;
    QTest::newRow("plus") << QByteArray("+7") << true << 7;
    QTest::newRow("minus") << QByteArray("-3") << true << -3;
    QTest::newRow("blank then minus") << QByteArray(" -3") << true << -3;
    QTest::newRow("leading zeros") << QByteArray("0007") << true << 7;
    QTest::newRow("zero") << QByteArray("0") << true << 0;
    QTest::newRow("minus zero") << QByteArray("-0") << true << 0;
    QTest::newRow("INT_MAX") << QByteArray("2147483647") << true << 2147483647;
    // Written as a subtraction because 2147483648 doesn't fit an int: the plain literal with a
    // minus would have a wider type than the column's qint32.
    QTest::newRow("INT_MIN") << QByteArray("-2147483648") << true << qint32(-2147483647 - 1);
    QTest::newRow("INT_MAX with zeros") << QByteArray("000002147483647") << true << 2147483647;
    QTest::newRow("dollar") << QByteArray("$1F") << true << 31;
    QTest::newRow("x") << QByteArray("x1f") << true << 31;
    QTest::newRow("X") << QByteArray("X1F") << true << 31;
    QTest::newRow("0x") << QByteArray("0xaB") << true << 171;
    QTest::newRow("0X") << QByteArray("0X10") << true << 16;
    QTest::newRow("blanks then hex") << QByteArray("  $10") << true << 16;
    // Twelve digits, more than the eight a qint32 can need, so the limit must rest on the value
    // and not on the digit count.
    QTest::newRow("hex leading zeros") << QByteArray("$000000000001") << true << 1;
    QTest::newRow("hex 7FFFFFFF") << QByteArray("$7FFFFFFF") << true << 2147483647;

    QTest::newRow("INT_MAX + 1") << QByteArray("2147483648") << false << 0;
    QTest::newRow("INT_MIN - 1") << QByteArray("-2147483649") << false << 0;
    QTest::newRow("far too many digits") << QByteArray("99999999999999999999999") << false << 0;
    // Hex doesn't wrap into the negatives: $80000000 is 2147483648, one past INT_MAX, and
    // 0xFFFFFFFF isn't read as -1.
    QTest::newRow("hex 80000000") << QByteArray("$80000000") << false << 0;
    QTest::newRow("hex FFFFFFFF") << QByteArray("0xFFFFFFFF") << false << 0;
    QTest::newRow("empty") << QByteArray("") << false << 0;
    QTest::newRow("blanks only") << QByteArray("   ") << false << 0;
    QTest::newRow("sign alone") << QByteArray("-") << false << 0;
    QTest::newRow("plus alone") << QByteArray("+") << false << 0;
    QTest::newRow("dollar alone") << QByteArray("$") << false << 0;
    QTest::newRow("0x alone") << QByteArray("0x") << false << 0;
    QTest::newRow("x alone") << QByteArray("x") << false << 0;
    QTest::newRow("signed hex") << QByteArray("-$1F") << false << 0;
    QTest::newRow("blank after sign") << QByteArray("- 3") << false << 0;
    QTest::newRow("trailing blank") << QByteArray("12 ") << false << 0;
    QTest::newRow("trailing junk") << QByteArray("12a") << false << 0;
    QTest::newRow("junk") << QByteArray("abc") << false << 0;
    QTest::newRow("hex junk") << QByteArray("$1G") << false << 0;
    QTest::newRow("decimal point") << QByteArray("1.5") << false << 0;
    QTest::newRow("tab is no blank") << QByteArray("\t12") << false << 0;
    // The length keeps the NUL in the array, which would otherwise end there and be empty. The
    // literal is split because \07 would be read as a single octal escape.
    QTest::newRow("NUL first") << QByteArray("\0"
                                             "7",
                                             2)
                               << false << 0;
    // Cut at the NUL this would be "1", a valid number, so the row shows that the whole length
    // counts.
    QTest::newRow("NUL inside") << QByteArray("1\0"
                                              "7",
                                              3)
                                << false << 0;
}

void ToInt32Test::converts()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(qint32, value);

    const text::Int32Conversion conversion = text::toInt32(text);
    QCOMPARE(conversion.ok, ok);
    QCOMPARE(conversion.value, value);
}

QTEST_APPLESS_MAIN(ToInt32Test)
#include "tst_toint32.moc"
