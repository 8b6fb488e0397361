// What an encoder writes through FileOutput reaches the file byte for byte: pieces of every
// size, larger than its buffer, a header written again at the start, reads in between.

#include "textfiles.h"

#include "gravar/fileoutput.h"

#include <QFile>
#include <QTest>

using gravar::FileOutput;

namespace {

// Bytes that tell every position from its neighbours.
QByteArray patternOf(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 at = 0; at < size; ++at)
        bytes[at] = char((at * 131 + seed) % 251);
    return bytes;
}

} // namespace

class TestFileOutput : public QObject {
    Q_OBJECT

private slots:
    void writesEveryByteInPlace_data()
    {
        QTest::addColumn<QList<qint64>>("pieces");
        QTest::addColumn<bool>("rewriteHeader");

        QTest::newRow("small pieces past the buffer many times")
            << QList<qint64>(2000, 4099) << false;
        QTest::newRow("odd pieces, header written again")
            << QList<qint64>{44, 1, 4095, 4097, 1048575, 3, 1048577, 777, 65536, 12345} << true;
        QTest::newRow("a piece larger than the buffer after a small one")
            << QList<qint64>{100, 3 << 20, 7, 2 << 20} << true;
    }

    void writesEveryByteInPlace()
    {
        QFETCH(QList<qint64>, pieces);
        QFETCH(bool, rewriteHeader);
        TextFiles files;
        QFile file(files.pathOf(QStringLiteral("saida.wav")));
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        QByteArray expected;
        {
            FileOutput output(file);
            char seed = 0;
            for (const qint64 size : pieces) {
                const QByteArray piece = patternOf(size, seed++);
                QVERIFY(output.write(piece.constData(), piece.size()));
                expected += piece;
                QCOMPARE(output.position(), expected.size());
            }
            if (rewriteHeader) {
                // As libsndfile ends a WAV file: back to the start, reads it, writes the sizes.
                QCOMPARE(output.size(), expected.size());
                QVERIFY(output.seek(0));
                char header[12];
                QCOMPARE(output.read(header, sizeof header), qint64(sizeof header));
                QCOMPARE(QByteArray(header, sizeof header), expected.first(sizeof header));
                QVERIFY(output.seek(4));
                QVERIFY(output.write("RIFF", 4));
                expected.replace(4, 4, "RIFF");
                QVERIFY(output.seek(expected.size()));
                QVERIFY(output.write("end", 3));
                expected += "end";
            }
            QVERIFY(output.flush());
            QCOMPARE(output.failure(), QString());
        }
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);
    }
};

QTEST_GUILESS_MAIN(TestFileOutput)
#include "tst_fileoutput.moc"
