// Books in the reader, converted in their own process while they are read: launch to the
// first sentence handed to the voice on a long book against a short one of the same making,
// and what the long book's lines cost the reader's memory against the text they hold: the
// reader's own, and the reader's with its conversion and the conversion's page workers.

#include "bookfiles.h"
#include "figures.h"
#include "launch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <stdexcept>

namespace bench {

namespace {

constexpr double firstSentenceGoal = 1.2; // times the short book's
constexpr double memoryGoal = 1.5;        // times the converted text's size
constexpr double bytesPerMegabyte = 1e6;

double launchToFirstSentence(const QString& book)
{
    LorvikRun lorvik({book});
    const Report speak = lorvik.expect("speech Speak");
    const double result = milliseconds(speak.time - lorvik.launched());
    lorvik.close();
    return result;
}

// The reader's peak memory once the whole book is in its list.
double peakBytesWithTheWholeBook(const QString& book)
{
    LorvikRun lorvik({book});
    lorvik.expect("speech Speak");
    while (hasProcessOfItsOwn(lorvik.pid()))
        QThread::msleep(20);
    const std::optional<qint64> peak = lorvik.memoryKiB("VmHWM");
    lorvik.close();
    if (!peak)
        throw std::runtime_error("cannot read the reader's peak memory");
    return double(*peak) * 1024;
}

// The peak of the proportional share of memory of the reader, its conversion and the
// conversion's workers, watched from the launch until the whole book is in (the peak the
// kernel keeps is a process's own, and counts the libraries a worker shares in each).
double peakSharedBytesWhileConverting(const QString& book)
{
    LorvikRun lorvik({book});
    const Clock::time_point deadline = lorvik.launched() + 60s;
    double peak = 0;
    bool spoken = false;
    // Until the first sentence is spoken (the conversion has started by then) and the
    // conversion has ended; the wait for the sentence is the pause between looks.
    while (!spoken || hasProcessOfItsOwn(lorvik.pid())) {
        if (Clock::now() > deadline || lorvik.process().state() == QProcess::NotRunning)
            throw std::runtime_error("the reader did not take in " + book.toStdString());
        peak = std::max(peak, proportionalShareBytes(lorvik.pid()));
        if (spoken)
            QThread::msleep(2);
        else
            spoken = lorvik.waitForReport(QStringLiteral("speech Speak"), 0, 2ms).has_value();
    }
    peak = std::max(peak, proportionalShareBytes(lorvik.pid()));
    lorvik.close();
    return peak;
}

// The bytes of the book's lines as the conversion makes them, without its records' marks.
double convertedTextBytes(const QString& book)
{
    QProcess conversion;
    conversion.setStandardInputFile(book);
    conversion.start(QStringLiteral(LORVIK_CONVERSOR), {});
    if (!conversion.waitForFinished(300'000))
        throw std::runtime_error("the conversion of " + book.toStdString() + " did not end");
    double bytes = 0;
    for (const QByteArray& record : conversion.readAllStandardOutput().split('\n'))
        if (record.size() > 2 && record[0] != 't' && record[0] != 'x')
            bytes += double(record.size() - record.indexOf(' ') - 1) + 1;
    return bytes;
}

void addFirstSentence(Bench& bench, const QString& what, const QString& longBook,
                      const QString& shortBook, const QString& shortName)
{
    std::vector<double> longTimes, shortTimes;
    launchToFirstSentence(longBook); // into the page cache
    for (int run = 0; run < bench.options().runs; ++run) {
        shortTimes.push_back(launchToFirstSentence(shortBook));
        longTimes.push_back(launchToFirstSentence(longBook));
    }
    const Summary big = summarize(longTimes);
    const Summary small = summarize(shortTimes);
    const double ratio = big.median / small.median;
    bench.table().add({what + QStringLiteral(": launch to the first sentence spoken"),
                       inMilliseconds(big), shortName + u' ' + inMilliseconds(small.median),
                       asRatio(ratio), QStringLiteral("<= %1").arg(firstSentenceGoal),
                       ratio <= firstSentenceGoal});
}

} // namespace

void measureBookOpening(Bench& bench)
{
    const QString folder = bench.options().scratch;
    std::fprintf(stderr, "  making the books (once)\n");
    const QString bigPdf = printedBookPdf(folder, 1'000);
    const QString onePage = printedBookPdf(folder, 1);
    const QString epubFolder = QDir(folder).filePath(QStringLiteral("epub"));
    QDir().mkpath(epubFolder);
    const QString bigEpub = bookfiles::writtenByPandoc(epubFolder, QStringLiteral("big.epub"),
                                                       bookfiles::largeBookMarkdown(400, 40));
    const QString oneChapter = bookfiles::writtenByPandoc(epubFolder, QStringLiteral("one.epub"),
                                                          bookfiles::largeBookMarkdown(1, 40));

    addFirstSentence(bench, QStringLiteral("PDF of 1,000 pages"), bigPdf, onePage,
                     QStringLiteral("one page"));
    addFirstSentence(bench, QStringLiteral("EPUB of 400 chapters"), bigEpub, oneChapter,
                     QStringLiteral("one chapter"));

    std::vector<double> extra, extraConverting;
    for (int run = 0; run < bench.options().runs; ++run) {
        extra.push_back(peakBytesWithTheWholeBook(bigPdf) - peakBytesWithTheWholeBook(onePage));
        extraConverting.push_back(peakSharedBytesWhileConverting(bigPdf) -
                                  peakSharedBytesWhileConverting(onePage));
    }
    const double text = convertedTextBytes(bigPdf);
    for (const auto& [what, peaks] :
         {std::pair(QStringLiteral("the reader's peak memory"), &extra),
          std::pair(QStringLiteral("peak memory with its conversion and workers (PSS)"),
                    &extraConverting)}) {
        const Summary memory = summarize(*peaks);
        const double ratio = memory.median / text;
        bench.table().add({QStringLiteral("PDF of 1,000 pages: %1 beyond one page").arg(what),
                           QStringLiteral("%1 MB").arg(memory.median / bytesPerMegabyte, 0, 'f', 1),
                           QStringLiteral("text %1 MB").arg(text / bytesPerMegabyte, 0, 'f', 1),
                           asRatio(ratio), QStringLiteral("<= %1").arg(memoryGoal),
                           ratio <= memoryGoal});
    }
}

} // namespace bench
