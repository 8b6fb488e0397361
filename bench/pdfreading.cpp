// The PDF reader's figures: a whole book of 1,000 pages read into blocks on one processor and
// on two (its pages shared out among a worker process for each, as the conversion does),
// against pdftotext writing the same book's text in the same run; and the time to the
// first block on that book, against a one-page PDF, and on all the processors the benchmark may
// use, against one processor. Both books are printed by LibreOffice
// from documents written here, once, and kept in the scratch folder.

#include "figures.h"
#include "launch.h"
#include "posix/processors.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <sched.h>
#include <stdexcept>

namespace bench {

namespace {

constexpr int bookPages = 1'000;
constexpr int pagesPerChapter = 20;
constexpr int paragraphsPerPage = 3;
constexpr int sentencesPerParagraph = 6;
constexpr double wholeBookGoal = 1.0;  // times what pdftotext takes, on one processor
constexpr double firstBlockGoal = 1.2; // times the time to a one-page PDF's first block
// Times the first block on one processor: the workers wait for it. The rest is the noise
// between runs on a shared machine.
constexpr double firstBlockOnAllGoal = 1.05;

QString pdfBlocksPath()
{
    return qEnvironmentVariable("LORVIK_PDF_BLOCKS_PROGRAM", QStringLiteral(LORVIK_PDF_BLOCKS));
}

// A flat OpenDocument text of that many pages, each begun on a page of its own, under a running
// header and a footer with the page's number, a chapter's heading every pagesPerChapter pages.
QByteArray bookDocument(int pages)
{
    const QStringList& texts = longSentences();
    QByteArray body;
    int sentence = 0;
    for (int page = 0; page < pages; ++page) {
        const bool chapter = page % pagesPerChapter == 0;
        if (chapter)
            body += "<text:h text:style-name=\"Chapter\" text:outline-level=\"1\">Capítulo " +
                    QByteArray::number(page / pagesPerChapter + 1) + "</text:h>\n";
        for (int paragraph = 0; paragraph < paragraphsPerPage; ++paragraph) {
            const bool first = paragraph == 0 && !chapter && page > 0;
            body += first ? "<text:p text:style-name=\"NewPage\">"
                          : "<text:p text:style-name=\"Body\">";
            for (int i = 0; i < sentencesPerParagraph; ++i)
                body += texts[sentence++ % texts.size()].toHtmlEscaped().toUtf8() + ' ';
            body += "</text:p>\n";
        }
    }
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
 <style:style style:name="Body" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.25cm" fo:text-align="justify"/><style:text-properties fo:font-size="11pt" style:font-name="Liberation Serif"/></style:style>
 <style:style style:name="NewPage" style:family="paragraph" style:parent-style-name="Body"><style:paragraph-properties fo:break-before="page"/></style:style>
 <style:style style:name="Chapter" style:family="paragraph" style:default-outline-level="1"><style:paragraph-properties fo:break-before="page" fo:margin-bottom="0.4cm"/><style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>
 <style:style style:name="Furniture" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="9pt"/></style:style>
</office:styles>
<office:automatic-styles><style:page-layout style:name="Page"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="Page">
 <style:header><text:p text:style-name="Furniture">O Livro de Testes</text:p></style:header>
 <style:footer><text:p text:style-name="Furniture">Página <text:page-number text:select-page="current">1</text:page-number></text:p></style:footer>
</style:master-page></office:master-styles>
<office:body><office:text>
)" + body + "</office:text></office:body></office:document>\n";
}

} // namespace

QString printedBookPdf(const QString& folder, int pages)
{
    const QString name = QStringLiteral("book-%1-pages").arg(pages);
    const QString pdf = QDir(folder).filePath(name + ".pdf");
    if (QFileInfo::exists(pdf))
        return pdf;
    QDir().mkpath(folder);
    const QString source = QDir(folder).filePath(name + ".fodt");
    QSaveFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(bookDocument(pages)) < 0 || !file.commit())
        throw std::runtime_error("cannot write " + source.toStdString());
    const QString profile = QDir(folder).filePath(QStringLiteral("libreoffice-profile"));
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"),
                  {"-env:UserInstallation=file://" + profile, "--headless", "--convert-to", "pdf",
                   "--outdir", folder, source});
    if (!soffice.waitForFinished(600'000) || soffice.exitCode() != 0 || !QFileInfo::exists(pdf))
        throw std::runtime_error("LibreOffice could not print " + source.toStdString());
    return pdf;
}

namespace {

struct Reading {
    double firstBlockMilliseconds = 0; // from the launch
    double endMilliseconds = 0;
};

double sinceLaunch(const QByteArray& reported, Clock::time_point launched)
{
    const Clock::time_point at{std::chrono::nanoseconds(reported.toLongLong())};
    return milliseconds(at - launched);
}

// The first `count` of the processors this process may run on.
cpu_set_t firstProcessors(int count)
{
    cpu_set_t all;
    cpu_set_t first;
    CPU_ZERO(&first);
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < count)
        throw std::runtime_error("the benchmark may not run on " + std::to_string(count) +
                                 " processors");
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < count; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &first);
            ++kept;
        }
    return first;
}

// lorvik-pdf-blocks reading the PDF on that many processors, its blocks thrown away.
Reading readOnce(const QString& pdf, int processors)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const cpu_set_t allowed = firstProcessors(processors);
    process.setChildProcessModifier([allowed] { sched_setaffinity(0, sizeof allowed, &allowed); });
    const Clock::time_point launched = Clock::now();
    process.start(pdfBlocksPath(), {"--quiet", pdf});
    if (!process.waitForFinished(120'000) || process.exitCode() != 0)
        throw std::runtime_error("lorvik-pdf-blocks could not read " + pdf.toStdString() + ": " +
                                 process.readAllStandardError().toStdString());
    Reading reading;
    for (const QByteArray& line : process.readAllStandardError().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2 && fields[0] == "first-block")
            reading.firstBlockMilliseconds = sinceLaunch(fields[1], launched);
        else if (fields.size() == 2 && fields[0] == "end")
            reading.endMilliseconds = sinceLaunch(fields[1], launched);
    }
    if (reading.endMilliseconds <= 0 || reading.firstBlockMilliseconds <= 0)
        throw std::runtime_error("lorvik-pdf-blocks said nothing of " + pdf.toStdString());
    return reading;
}

double pdftotextOnce(const QString& pdf)
{
    BaselineRun pdftotext(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    pdftotext.waitForEnd(120s);
    return milliseconds(Clock::now() - pdftotext.launched());
}

} // namespace

void measurePdfReading(Bench& bench)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        throw std::runtime_error("needs LibreOffice and pdftotext (tools/setup-debian --tests)");
    std::fprintf(stderr, "  printing the books (once)\n");
    const QString book = printedBookPdf(bench.options().scratch, bookPages);
    const QString onePage = printedBookPdf(bench.options().scratch, 1);

    const int allProcessors = posix::availableProcessors();
    std::vector<double> oneProcessor, twoProcessors, pdftotext, bookFirst, onePageFirst, allFirst;
    pdftotextOnce(book); // the file into the page cache, for all
    for (int run = 0; run < bench.options().runs; ++run) {
        // In turns, so that all see the same load on the machine.
        onePageFirst.push_back(readOnce(onePage, 1).firstBlockMilliseconds);
        pdftotext.push_back(pdftotextOnce(book));
        const Reading single = readOnce(book, 1);
        oneProcessor.push_back(single.endMilliseconds);
        bookFirst.push_back(single.firstBlockMilliseconds);
        twoProcessors.push_back(readOnce(book, 2).endMilliseconds);
        allFirst.push_back(readOnce(book, allProcessors).firstBlockMilliseconds);
    }
    const Summary baseline = summarize(pdftotext);
    for (const auto& [processors, times] :
         {std::pair(1, &oneProcessor), std::pair(2, &twoProcessors)}) {
        const Summary whole = summarize(*times);
        const double ratio = whole.median / baseline.median;
        // On one processor at most pdftotext's time, on two below it.
        const bool met = processors == 1 ? ratio <= wholeBookGoal : ratio < wholeBookGoal;
        bench.table().add(
            {QStringLiteral("PDF of 1,000 pages read into blocks, %1 processor%2")
                 .arg(processors)
                 .arg(processors == 1 ? "" : "s"),
             inMilliseconds(whole), "pdftotext " + inMilliseconds(baseline.median), asRatio(ratio),
             QStringLiteral("%1 %2").arg(processors == 1 ? "<=" : "<").arg(wholeBookGoal), met});
    }
    const Summary first = summarize(bookFirst);
    const Summary small = summarize(onePageFirst);
    const double ratio = first.median / small.median;
    bench.table().add({QStringLiteral("PDF of 1,000 pages: launch to the first block"),
                       inMilliseconds(first), "one page " + inMilliseconds(small.median),
                       asRatio(ratio), QStringLiteral("<= %1").arg(firstBlockGoal),
                       ratio <= firstBlockGoal});
    const Summary onAll = summarize(allFirst);
    const double againstOne = onAll.median / first.median;
    bench.table().add(
        {QStringLiteral("PDF of 1,000 pages: launch to the first block, %1 processors")
             .arg(allProcessors),
         inMilliseconds(onAll), "one processor " + inMilliseconds(first.median),
         asRatio(againstOne), QStringLiteral("<= %1").arg(firstBlockOnAllGoal),
         againstOne <= firstBlockOnAllGoal});
}

} // namespace bench
