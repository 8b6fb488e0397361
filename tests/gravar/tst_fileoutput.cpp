// What an encoder writes through FileOutput reaches the file byte for byte: pieces of every
// size, larger than its buffer, a header written again at the start, reads in between. The
// save file it writes into takes the name only when committed, with the replaced file's
// permissions, and leaves nothing else behind.

#include "textfiles.h"

#include "gravar/fileoutput.h"
#include "gravar/savefile.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

using gravar::FileOutput;

namespace {

// Bytes that tell every position from its neighbours.
QByteArray patternOf(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // With seed 0 the bytes run 0, 131, 11, 142 and repeat only after 251 positions, a prime, so
    // data shifted by a power of two does not match. The seed makes neighbouring pieces differ.
    for (qint64 at = 0; at < size; ++at)
        bytes[at] = char((at * 131 + seed) % 251);
    return bytes;
}

} // namespace

// Qt Test runs each _data() function first and then the test once for every row, so the names and
// types in QFETCH must match the columns. Each run gets a TextFiles folder of its own.
class TestFileOutput : public QObject {
    Q_OBJECT

private slots:
    void writesEveryByteInPlace_data()
    {
        QTest::addColumn<QList<qint64>>("pieces");
        QTest::addColumn<bool>("rewriteHeader");

        // 8198000 bytes in all; the odd size makes piece ends drift across power-of-two boundaries
        // instead of falling on them.
        QTest::newRow("small pieces past the buffer many times")
            << QList<qint64>(2000, 4099) << false;
        // Sizes one below and one above 4096 and 1048576 try both sides of those boundaries.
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
        // Reading is needed for the header check below, and Unbuffered keeps QFile from adding a
        // buffer of its own under the one being tested.
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        QByteArray expected;
        {
            // The scope ends the output before the file it refers to is closed and reopened.
            FileOutput output(file);
            char seed = 0;
            for (const qint64 size : pieces) {
                const QByteArray piece = patternOf(size, seed++);
                QVERIFY(output.write(piece.constData(), piece.size()));
                expected += piece;
                // No flush has been asked for yet, so the position must count every byte accepted
                // so far.
                QCOMPARE(output.position(), expected.size());
            }
            if (rewriteHeader) {
                // As libsndfile ends a WAV file: back to the start, reads it, writes the sizes.
                QCOMPARE(output.size(), expected.size());
                QVERIFY(output.seek(0));
                char header[12];
                // The read must return bytes written earlier, even though flush() has not been
                // called. It leaves the position at 12, hence the seek to 4 before writing.
                QCOMPARE(output.read(header, sizeof header), qint64(sizeof header));
                QCOMPARE(QByteArray(header, sizeof header), expected.first(sizeof header));
                QVERIFY(output.seek(4));
                QVERIFY(output.write("RIFF", 4));
                // Bytes 4 to 7 are overwritten, not inserted, so the length stays the same.
                expected.replace(4, 4, "RIFF");
                // Appending after the rewrite shows that going back neither cut the file short nor
                // lost its end.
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
        // The sizes come first, so a lost or doubled piece is reported as two numbers before the
        // contents are compared.
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);
    }

    void saveFileTakesTheNameOnlyWhenCommitted_data()
    {
        QTest::addColumn<std::optional<mode_t>>("oldMode"); // none: no file there before
        QTest::addColumn<bool>("commit");
        QTest::addColumn<QByteArray>("expected"); // under the name afterwards; empty: none
        QTest::addColumn<mode_t>("expectedMode");

        QTest::newRow("new file, committed")
            << std::optional<mode_t>{} << true << QByteArray("novo") << mode_t(0644);
        // The mode of 0 is never compared: the test returns early when no file is expected.
        QTest::newRow("new file, not committed")
            << std::optional<mode_t>{} << false << QByteArray() << mode_t(0);
        QTest::newRow("replaced, its permissions kept")
            << std::optional<mode_t>{0640} << true << QByteArray("novo") << mode_t(0640);
        QTest::newRow("not replaced when not committed")
            << std::optional<mode_t>{0600} << false << QByteArray("velho") << mode_t(0600);
    }

    void saveFileTakesTheNameOnlyWhenCommitted()
    {
        QFETCH(std::optional<mode_t>, oldMode);
        QFETCH(bool, commit);
        QFETCH(QByteArray, expected);
        QFETCH(mode_t, expectedMode);
        TextFiles files;
        const QString path = files.pathOf(QStringLiteral("saida.wav"));
        const QByteArray name = QFile::encodeName(path);
        if (oldMode) {
            files.write("velho", QStringLiteral("saida.wav"));
            // chmod ignores the umask, so the old file has exactly the row's mode.
            QVERIFY(::chmod(name.constData(), *oldMode) == 0);
        }
        // A fixed umask makes the result independent of the user's own: 0666 without 022 is the
        // 0644 expected of a new file. It holds for the whole process, so the old one is kept to
        // be set again.
        const mode_t mask = ::umask(022);
        {
            // The scope destroys the SaveFile before the folder is listed, so the uncommitted rows
            // see what is left once it is gone.
            gravar::SaveFile file(name, name);
            QCOMPARE(file.device().write("novo"), qint64(4));
            // Beside it, under a name of its own, until committed.
            const QStringList during =
                QDir(files.folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
            // An old file keeps its name meanwhile, making two entries. The temporary one sorts
            // first because a dot comes before a letter.
            QCOMPARE(during.size(), oldMode ? 2 : 1);
            QVERIFY2(during.first().startsWith(QLatin1String(".saida.wav.")),
                     qPrintable(during.join(u' ')));
            if (commit)
                file.commit();
        }
        ::umask(mask);
        const QStringList left =
            QDir(files.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, expected.isEmpty() ? QStringList{} : QStringList{"saida.wav"});
        if (expected.isEmpty())
            return;
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), expected);
        struct stat status {};
        QVERIFY(::stat(name.constData(), &status) == 0);
        // The mask removes the file type from st_mode: 0100640 becomes 0640.
        QCOMPARE(status.st_mode & 07777, expectedMode);
    }
};

QTEST_GUILESS_MAIN(TestFileOutput)
#include "tst_fileoutput.moc"
