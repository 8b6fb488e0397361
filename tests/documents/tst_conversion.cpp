// A book converted by the conversion program in a process of its own, as the reader and
// lorvik-gravar start it: its lines as they come, the book's refusals, what came before the
// process died kept, and a long PDF read alike by its page workers, however many processors
// the conversion may use.

#include "bookfiles.h"
#include "documents/block.h"
#include "documents/conversion/conversion.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sched.h>

using documents::BookLines;
using documents::Conversion;

namespace {

posix::FileDescriptor opened(const QString& path)
{
    return posix::FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
}

// A conversion of the book, started, with its first lines in: the lines as they come, and
// whether it failed or ended. Throws DocumentError where the book fails before any line.
struct WatchedConversion {
    explicit WatchedConversion(const QString& path, const QStringList& arguments = {})
        : conversion(Conversion::installedProgram(), arguments, opened(path))
    {
        QObject::connect(&conversion, &Conversion::linesArrived, &conversion,
                         [this](const BookLines& lines) { book.append(lines); });
        conversion.startAndWaitForFirstLines();
    }

    Conversion conversion;
    BookLines book;
    QSignalSpy failed{&conversion, &Conversion::failed};
    QSignalSpy ended{&conversion, &Conversion::ended};
};

// The test's processes, and the conversions they start, kept to the first `processors` of the
// processors the test may run on while this lives: the conversion reads a PDF's pages with a
// worker for each.
class ProcessorsKept {
public:
    explicit ProcessorsKept(int processors)
    {
        QVERIFY(::sched_getaffinity(0, sizeof all_, &all_) == 0);
        cpu_set_t kept;
        CPU_ZERO(&kept);
        for (int cpu = 0, count = 0; cpu < CPU_SETSIZE && count < processors; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &kept);
                ++count;
            }
        QVERIFY(::sched_setaffinity(0, sizeof kept, &kept) == 0);
    }
    ~ProcessorsKept() { ::sched_setaffinity(0, sizeof all_, &all_); }
    ProcessorsKept(const ProcessorsKept&) = delete;
    ProcessorsKept& operator=(const ProcessorsKept&) = delete;

private:
    cpu_set_t all_;
};

// Pages enough for three workers at least.
constexpr int PdfChapters = 60;
constexpr int PdfParagraphs = 60;

// The sentences of a long PDF's paragraph, told apart by letters rather than numbers: furniture
// is a line that stands at the same place on most pages, its numbers aside.
QList<QByteArray> pdfParagraph(int chapter, int paragraph)
{
    const auto letters = [](int number) {
        QByteArray word;
        for (int i = 0; i < 3; ++i, number /= 26)
            word.prepend(char('a' + number % 26));
        return word;
    };
    return {"Era o parágrafo " + letters(paragraph) + " do capítulo " + letters(chapter) + ".",
            "O mar era azul e fundo."};
}

QByteArray pdfMarkdown()
{
    QByteArray markdown;
    for (int chapter = 1; chapter <= PdfChapters; ++chapter) {
        markdown += "# Capítulo " + QByteArray::number(chapter) + "\n\n";
        for (int paragraph = 0; paragraph < PdfParagraphs; ++paragraph)
            markdown += pdfParagraph(chapter, paragraph).join(' ') + "\n\n";
    }
    return markdown;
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
    void readsAPdfAlikeOnAnyProcessors_data();
    void readsAPdfAlikeOnAnyProcessors();
    void keepsWhatCameBeforeAPageWorkerDied();

private:
    // Converts the file whole, the lines as they came.
    BookLines converted(const QString& path, const QStringList& arguments = {});
    QString pathOf(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    BookLines pdfOnOneProcessor_;
};

namespace {

// A process's "Max address space", in bytes: -1 when unlimited, 0 when it cannot be read
// (the process has gone).
qint64 addressSpaceLimit(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (!line.startsWith("Max address space"))
            continue;
        const QByteArray most = line.simplified().split(' ').value(3);
        return most == "unlimited" ? -1 : most.toLongLong();
    }
    return 0;
}

} // namespace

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
    bookfiles::printedByLibreOffice(folder_.path(), QStringLiteral("longo.pdf"), pdfMarkdown());
    const ProcessorsKept one(1);
    pdfOnOneProcessor_ = converted(pathOf(QStringLiteral("longo.pdf")));
}

BookLines TestConversion::converted(const QString& path, const QStringList& arguments)
{
    WatchedConversion watched(path, arguments);
    watched.conversion.waitUntilEnded();
    return watched.book;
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
    WatchedConversion watched(pathOf(QStringLiteral("grande.epub")));
    const BookLines& book = watched.book;
    const QList<qint64> processes = bookfiles::childProcesses();
    QCOMPARE(processes.size(), 1);
    ::kill(pid_t(processes.first()), SIGKILL);
    QVERIFY(watched.failed.wait(10000));
    QCOMPARE(watched.ended.size(), 0);
    QCOMPARE(watched.failed.first().first().toString(),
             QStringLiteral("the conversion ended by a fault"));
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
    QVERIFY_THROWS_EXCEPTION(documents::DocumentError, watched.conversion.waitUntilEnded());
}

// The lines of a PDF long enough for several workers are the same, to the line, whatever the
// number of processors its conversion may use: a remembered place names a line's number.
// Each page's lines read by a worker are the book's own, chapters and paragraphs whole.
void TestConversion::readsAPdfAlikeOnAnyProcessors_data()
{
    QTest::addColumn<int>("processors");
    for (const int processors : {2, 3, 4})
        QTest::addRow("%d processors", processors) << processors;
}

void TestConversion::readsAPdfAlikeOnAnyProcessors()
{
    QFETCH(int, processors);
    cpu_set_t all;
    QVERIFY(::sched_getaffinity(0, sizeof all, &all) == 0);
    if (CPU_COUNT(&all) < processors)
        QSKIP("the test may not run on that many processors");
    QList<QByteArray> book;
    for (int chapter = 1; chapter <= PdfChapters; ++chapter) {
        book.append("Capítulo " + QByteArray::number(chapter));
        for (int paragraph = 0; paragraph < PdfParagraphs; ++paragraph)
            book.append(pdfParagraph(chapter, paragraph));
    }
    QCOMPARE(pdfOnOneProcessor_.lines, book);
    QCOMPARE(pdfOnOneProcessor_.chapters.size(), size_t(PdfChapters));

    const ProcessorsKept kept(processors);
    const BookLines lines = converted(pathOf(QStringLiteral("longo.pdf")));
    QCOMPARE(lines.lines, pdfOnOneProcessor_.lines);
    QCOMPARE(lines.paragraphStarts, pdfOnOneProcessor_.paragraphStarts);
    QCOMPARE(lines.chapters, pdfOnOneProcessor_.chapters);
    QCOMPARE(lines.headings, pdfOnOneProcessor_.headings);
}

// A page worker that dies fails the conversion, the pages before its own still read: the
// conversion is held still while its worker is killed, so that the worker is surely in the
// middle of its pages. The worker starts once the first lines are out, so the test waits for
// it, the lines left unread meanwhile.
void TestConversion::keepsWhatCameBeforeAPageWorkerDied()
{
    const ProcessorsKept kept(2);
    cpu_set_t two;
    QVERIFY(::sched_getaffinity(0, sizeof two, &two) == 0);
    if (CPU_COUNT(&two) < 2)
        QSKIP("the test may not run on two processors");
    WatchedConversion watched(pathOf(QStringLiteral("longo.pdf")));
    const BookLines& book = watched.book;
    const QList<qint64> conversions = bookfiles::childProcesses();
    QCOMPARE(conversions.size(), 1);
    QList<qint64> workers;
    QDeadlineTimer deadline(10000);
    while (workers.isEmpty() && !deadline.hasExpired()) {
        workers = bookfiles::childProcesses(conversions.first());
        QThread::usleep(500);
    }
    ::kill(pid_t(conversions.first()), SIGSTOP);
    QCOMPARE(workers.size(), 1);
    // The worker and the conversion divide the conversion's address space between them: the
    // worker sets its share as it starts, a moment after it is seen.
    const qint64 conversionSpace = addressSpaceLimit(conversions.first());
    QVERIFY(conversionSpace != 0);
    QTRY_COMPARE_WITH_TIMEOUT(addressSpaceLimit(workers.first()),
                              conversionSpace < 0 ? conversionSpace : conversionSpace / 2, 5000);
    ::kill(pid_t(workers.first()), SIGKILL);
    ::kill(pid_t(conversions.first()), SIGCONT);
    QVERIFY(watched.failed.wait(10000));
    QCOMPARE(watched.ended.size(), 0);
    const QString reason = watched.failed.first().first().toString();
    QVERIFY2(reason.contains(QStringLiteral("could not be read")), qPrintable(reason));
    QVERIFY(!book.lines.isEmpty());
    QVERIFY2(book.lines.size() < pdfOnOneProcessor_.lines.size(), "the whole book came");
    QCOMPARE(book.lines, pdfOnOneProcessor_.lines.mid(0, book.lines.size()));
}

QTEST_GUILESS_MAIN(TestConversion)
#include "tst_conversion.moc"
