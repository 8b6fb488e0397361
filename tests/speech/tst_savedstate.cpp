// The component's saved state: the bytes the window carries, and what is refused.

#include "components/component.h"
#include "speech/savedstate.h"
#include "windowstate.h"

#include <QTest>

#include <array>

namespace {

using Values = std::array<qint16, 13>;

// The state is taken by value, so the caller's array keeps its bytes. As many bytes are replaced
// as are given, so a patch that fits inside the state leaves its length at 64 and the row tests
// the field it names, not the size check.
QByteArray withBytesAt(QByteArray state, qsizetype offset, const QByteArray& bytes)
{
    return state.replace(offset, bytes.size(), bytes);
}

} // namespace

class TestSavedState : public QObject {
    Q_OBJECT

private slots:
    void readsState_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint32>("width");
        QTest::addColumn<qint32>("height");
        QTest::addColumn<Values>("values");

        QTest::newRow("the window's own") << windowSavedState() << 1296 << 1508
                                          << Values{0, 0, 180, 130, 0, 50, 230, 240, 0, 1, 1, 1, 0};
        // Numbers are stored low byte first and the extents are signed: ffffffff at offset 4 reads
        // as -1, and 00000100 at offset 8 as 0x00010000, 65536.
        QByteArray other = withBytesAt(windowSavedState(), 4, QByteArray::fromHex("ffffffff"));
        other = withBytesAt(other, 8, QByteArray::fromHex("00000100"));
        // The entries start at offset 12, four bytes each, a type word and then its value. Entry n
        // has its value at 14 + 4 * (n - 1), which gives 14 for the first and 62 for the
        // thirteenth.
        other = withBytesAt(other, 14, QByteArray::fromHex("0080")); // first value -32768
        other = withBytesAt(other, 62, QByteArray::fromHex("ff7f")); // last value 32767
        QTest::newRow("any other numbers")
            << other << -1 << 65536
            << Values{-32768, 0, 180, 130, 0, 50, 230, 240, 0, 1, 1, 1, 32767};
    }

    void readsState()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint32, width);
        QFETCH(qint32, height);
        // The alias is needed here: the comma in std::array<qint16, 13> would split the macro's
        // arguments.
        QFETCH(Values, values);
        const speech::SavedState state = speech::parseSavedState(bytes);
        QCOMPARE(state.extentWidth, width);
        QCOMPARE(state.extentHeight, height);
        QCOMPARE(state.values, values);
    }

    void refusesMalformedState_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("named");

        QTest::newRow("empty") << QByteArray() << "0 bytes em vez de 64";
        QTest::newRow("one byte short") << windowSavedState().chopped(1) << "63 bytes em vez de 64";
        // A char, not the literal "\0", which would append nothing.
        QTest::newRow("one byte over") << windowSavedState() + '\0' << "65 bytes em vez de 64";
        QTest::newRow("wrong header")
            << withBytesAt(windowSavedState(), 0, QByteArray::fromHex("03020000"))
            << "cabecalho 0x203 em vez de 0x202";
        QTest::newRow("first value a VT_I4")
            << withBytesAt(windowSavedState(), 12, QByteArray::fromHex("0300"))
            << "valor 1 com tipo 3 em vez de 2";
        // Offset 60 is 12 + 12 * 4, the type word of the thirteenth entry; the message counts
        // entries from 1.
        QTest::newRow("last value of no type")
            << withBytesAt(windowSavedState(), 60, QByteArray::fromHex("0000"))
            << "valor 13 com tipo 0 em vez de 2";
    }

    void refusesMalformedState()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, named);
        try {
            speech::parseSavedState(bytes);
            // Reached only when nothing was thrown; QFAIL records the failure and returns.
            QFAIL("malformed state accepted");
        } catch (const components::ComponentError& error) {
            const QString message = QString::fromStdString(error.what());
            QVERIFY2(message.contains(named), qPrintable(message));
        }
    }
};

QTEST_GUILESS_MAIN(TestSavedState)
#include "tst_savedstate.moc"
