// A book converted by the conversion program in a process of its own, as the reader and
// lorvik-gravar start it: its lines as they come, the book's refusals, and what came before
// the process died kept.

#include "bookfiles.h"
#include "documents/block.h"
#include "documents/conversion/conversion.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>

using documents::BookLines;
using documents::Conversion;

namespace {

posix::FileDescriptor opened(const QString& path)
{
    return posix::FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
}

} // namespace

class TestConversion : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsABookAsItComes();
    void refusesWhatIsNoBook_data();
    void refusesWhatIsNoBook();
    void keepsWhatCameBeforeTheConversionDied();

private:
    // Converts the file whole, the lines as they came.
    BookLines converted(const QString& path, const QStringList& arguments = {});
    QString pathOf(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
};

void TestConversion::initTestCase()
{
    QVERIFY2(QFile::exists(Conversion::installedProgram()),
             qPrintable(Conversion::installedProgram() + " is missing"));
    bookfiles::writtenByPandoc(folder_.path(), QStringLiteral("livro.epub"),
                               "---\ntitle: O Mar\nlang: pt-BR\n---\n\n"
                               "# Capítulo 1\n\nEra uma vez o Sr. Silva. Ele media 3,5 metros.\n\n"
                               "Outro parágrafo.\n\n# Capítulo 2\n\nFim.\n");
    // A book of many chapters, whose conversion takes long enough to be cut short.
    bookfiles::writtenByPandoc(folder_.path(), QStringLiteral("grande.epub"),
                               bookfiles::largeBookMarkdown(400, 40));
}

BookLines TestConversion::converted(const QString& path, const QStringList& arguments)
{
    Conversion conversion(Conversion::installedProgram(), arguments, opened(path));
    BookLines book;
    connect(&conversion, &Conversion::linesArrived, this,
            [&](const BookLines& lines) { book.append(lines); });
    conversion.startAndWaitForFirstLines();
    conversion.waitUntilEnded();
    return book;
}

void TestConversion::convertsABookAsItComes()
{
    const BookLines book = converted(pathOf(QStringLiteral("livro.epub")));
    QCOMPARE(book.lines, QList<QByteArray>({"O Mar", "Capítulo 1", "Era uma vez o Sr. Silva.",
                                            "Ele media 3,5 metros.", "Outro parágrafo.",
                                            "Capítulo 2", "Fim."}));
    QCOMPARE(book.paragraphStarts, std::vector<qint32>({0, 1, 2, 4, 5, 6}));
    QCOMPARE(book.chapters, std::vector<qint32>({0, 1, 5}));
    // A text read as a book: its lines joined into paragraphs, its "#" headings chapters.
    const BookLines text =
        converted(pathOf(QStringLiteral("livro.md")), {QStringLiteral("--texto-como-livro")});
    QVERIFY2(text.lines.contains("Era uma vez o Sr. Silva."), text.lines.join('|').constData());
    QVERIFY(!text.chapters.empty());
}

void TestConversion::refusesWhatIsNoBook_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("protectedContent");
    QTest::newRow("a text") << "texto.txt" << QByteArray("Era uma vez.\n") << false;
    QTest::newRow("a PDF cut short")
        << "cortado.pdf" << QByteArray("%PDF-1.7\n1 0 obj\n<<") << false;
    QTest::newRow("billion laughs")
        << "risos.html"
        << QByteArray(
               "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY a \"rarararararararara\">"
               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;"
               "&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
               "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]><html><body><p>&e;&e;&e;&e;</p>"
               "</body></html>")
        << false;
    QTest::newRow("DRM") << "protegido.epub" << QByteArray() << true;
}

void TestConversion::refusesWhatIsNoBook()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, protectedContent);
    const QString path = pathOf(name);
    if (content.isEmpty()) {
        bookfiles::withDrm(pathOf(QStringLiteral("livro.epub")), name);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    try {
        converted(path);
        QFAIL("a book was read from what is none");
    } catch (const documents::DocumentError& failure) {
        QCOMPARE(failure.protectedContent(), protectedContent);
    }
}

void TestConversion::keepsWhatCameBeforeTheConversionDied()
{
    Conversion conversion(Conversion::installedProgram(), {},
                          opened(pathOf(QStringLiteral("grande.epub"))));
    BookLines book;
    connect(&conversion, &Conversion::linesArrived, this,
            [&](const BookLines& lines) { book.append(lines); });
    QSignalSpy failed(&conversion, &Conversion::failed);
    QSignalSpy ended(&conversion, &Conversion::ended);
    conversion.startAndWaitForFirstLines();
    const QList<qint64> processes = bookfiles::childProcesses();
    QCOMPARE(processes.size(), 1);
    ::kill(pid_t(processes.first()), SIGKILL);
    QVERIFY(failed.wait(10000));
    QCOMPARE(ended.size(), 0);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("the conversion ended by a fault"));
    // What came is the book's beginning, whole lines in order.
    QList<QByteArray> beginning{"Grande"};
    for (int chapter = 1; beginning.size() < book.lines.size(); ++chapter) {
        beginning.append("Capítulo " + QByteArray::number(chapter));
        for (int paragraph = 0; paragraph < 40; ++paragraph)
            for (const QString& sentence : bookfiles::LargeBookSentences)
                beginning.append(sentence.toUtf8());
    }
    QVERIFY(!book.lines.isEmpty());
    QVERIFY2(book.lines.size() < 1 + 400 * 121, "the whole book came before the kill");
    QCOMPARE(book.lines, beginning.mid(0, book.lines.size()));
    QVERIFY_THROWS_EXCEPTION(documents::DocumentError, conversion.waitUntilEnded());
}

QTEST_GUILESS_MAIN(TestConversion)
#include "tst_conversion.moc"
