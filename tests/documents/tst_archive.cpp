// The zip archives behind EPUB, DOCX and ODT: entries read whole, and the bounds that keep a
// damaged or hostile archive from costing more than a book, made with Python's zipfile.

#include "documents/archive.h"
#include "documents/block.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a short Python program that writes an archive at `path`, given as its argument.
void writeWithPython(const QString& program, const QString& path)
{
    QProcess python;
    // With -c, Python puts the path in sys.argv[1], where the programs below look for it.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), program, path});
    // The check macros leave by a plain return, so a helper that uses them has to return void. A
    // python3 that can't start also ends here, since waitForFinished() is then false.
    QVERIFY2(python.waitForFinished(60000), "python3 did not end");
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
}

} // namespace

class TestArchive : public QObject {
    Q_OBJECT

private slots:
    void readsEntriesWhole();
    void refusesWhatNoBookIs_data();
    void refusesWhatNoBookIs();

private:
    // Shared by both tests and removed with the test object, so each archive needs a file name of
    // its own.
    QTemporaryDir folder_;
};

void TestArchive::readsEntriesWhole()
{
    // One entry is stored, zipfile's default, and one deflated, so both ways of reading are
    // covered. The second unpacks to 500,000 bytes, 100,000 times the five UTF-8 bytes of "olá ",
    // and its name has an accent to check that names are decoded too.
    const QString path = folder_.filePath(QStringLiteral("book.zip"));
    writeWithPython(
        QStringLiteral("import sys, zipfile\n"
                       "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                       "    z.writestr('mimetype', 'application/epub+zip')\n"
                       "    z.writestr('OEBPS/cap\\u00edtulo.xhtml', 'ol\\u00e1 ' * 100000,"
                       " zipfile.ZIP_DEFLATED)\n"),
        path);
    documents::Archive archive(QFile::encodeName(path));
    QCOMPARE(archive.names(),
             QStringList({QStringLiteral("mimetype"), QStringLiteral("OEBPS/capítulo.xhtml")}));
    QCOMPARE(archive.read(QStringLiteral("mimetype")), QByteArray("application/epub+zip"));
    QCOMPARE(archive.read(QStringLiteral("OEBPS/capítulo.xhtml")),
             QStringLiteral("olá ").repeated(100000).toUtf8());
    // A missing entry gives a result that tests false from readIfPresent(), but an error from
    // read().
    QVERIFY(!archive.readIfPresent(QStringLiteral("META-INF/container.xml")));
    QVERIFY_THROWS_EXCEPTION(documents::DocumentError, archive.read(QStringLiteral("nothing")));
}

void TestArchive::refusesWhatNoBookIs_data()
{
    // The column opens tells where the refusal is due: true if the constructor should accept the
    // archive and read() refuse the entry, false if the constructor itself must throw.
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("protectedContent");
    QTest::addColumn<QByteArray>("reason");
    const QString header = QStringLiteral("import sys, zipfile\n");
    // 1 GB of zeros packs into about a megabyte: over both the ratio and the entry's bound.
    QTest::newRow("zip bomb")
        << header + QStringLiteral(
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    with z.open('OEBPS/bomb.xhtml', 'w', force_zip64=True) as entry:\n"
                        "        block = bytes(1 << 20)\n"
                        "        for _ in range(1024): entry.write(block)\n")
        << true << false << QByteArray("unpacks");
    // The 40 bytes cut off take the 22-byte end record and the last 18 bytes of the directory
    // entry before it, without which the entries can't be listed.
    QTest::newRow("truncated")
        << header + QStringLiteral("import io\n"
                                   "buffer = io.BytesIO()\n"
                                   "with zipfile.ZipFile(buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                   "    z.writestr('OEBPS/text.xhtml', 'texto ' * 10000)\n"
                                   "open(sys.argv[1], 'wb').write(buffer.getvalue()[:-40])\n")
        << false << false << QByteArray("zip");
    QTest::newRow("not an archive")
        << header + QStringLiteral("open(sys.argv[1], 'w').write('Era uma vez.\\n' * 100)\n")
        << false << false << QByteArray("zip");
    // Python writes no encryption; the flag alone (bit 0) says an entry is encrypted.
    QTest::newRow("encrypted entry")
        << header + QStringLiteral(
                        "import io, struct\n"
                        "buffer = io.BytesIO()\n"
                        "with zipfile.ZipFile(buffer, 'w') as z:\n"
                        "    z.writestr('OEBPS/text.xhtml', 'texto ' * 100)\n"
                        "data = bytearray(buffer.getvalue())\n"
                        "for signature, offset in ((b'PK\\x03\\x04', 6), (b'PK\\x01\\x02', 8)):\n"
                        "    at = data.find(signature)\n"
                        "    data[at + offset] |= 1\n"
                        "open(sys.argv[1], 'wb').write(data)\n")
        << true << true << QByteArray("encrypted");
}

void TestArchive::refusesWhatNoBookIs()
{
    QFETCH(QString, program);
    QFETCH(bool, opens);
    QFETCH(bool, protectedContent);
    QFETCH(QByteArray, reason);
    // The row's name becomes the file's, as in "zip bomb.zip", so names must be unique and fit for
    // a file.
    const QString path =
        folder_.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".zip"));
    writeWithPython(program, path);
    try {
        documents::Archive archive(QFile::encodeName(path));
        // Reached once the constructor has returned, which rows with opens false mustn't allow.
        QVERIFY2(opens, "a damaged archive opened");
        // Each archive that should open has a single entry, so the last name is the one under
        // test.
        archive.read(archive.names().constLast());
        QFAIL("an entry beyond what a book can be was read");
    } catch (const documents::DocumentError& error) {
        QVERIFY2(QByteArray(error.what()).contains(reason), error.what());
        QCOMPARE(error.protectedContent(), protectedContent);
    }
}

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
