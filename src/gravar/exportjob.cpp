#include "exportjob.h"

#include "engines/espeak/espeaksynthesizer.h"
#include "engines/espeak/ratemapping.h"
#include "engines/espeak/voicechoice.h"
#include "logging.h"
#include "logging/categories.h"
#include "messages/messages.h"
#include "outputparts.h"
#include "segmentencoder.h"
#include "signalwatch/signalwatch.h"
#include "text/codepage.h"
#include "text/error.h"
#include "text/spokenlines.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

// Debug messages are off by default at this level; logging rules can turn them on.
Q_LOGGING_CATEGORY(lcGravar, logging::gravar, QtInfoMsg)

namespace gravar {

namespace {

// A few updates a second: enough to see it move, few enough for a screen reader.
constexpr int ProgressMilliseconds = 250;

const QString InvalidFileText = messages::shown(messages::Id::InvalidFile);

// The text's file, which no output may write over. A device is no text: it may have no end
// to be read to (/dev/zero). A named pipe is read as lorvik reads one, once a writer comes.
filenames::FileIdentity identifyText(const QByteArray& path)
{
    struct stat status {};
    QString reason;
    if (::stat(path.constData(), &status) != 0)
        reason = qt_error_string(errno);
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISSOCK(status.st_mode))
        reason = QStringLiteral("a device or a socket is not a text file");
    if (reason.isEmpty())
        return {status.st_dev, status.st_ino};
    qCWarning(lcGravar).noquote()
        << QStringLiteral("Cannot read \"%1\": %2").arg(filenames::shown(path), reason);
    throw text::Error(InvalidFileText);
}

// By chapters: the parts' headings and first lines. What comes before the first chapter (a
// title page, a preface) is a part of its own, under the book's title, when it says anything.
void layOutChapters(const SpokenText& text, OutputLayout& layout, std::vector<qint32>& starts)
{
    const std::vector<qint32>& chapters = text.chapters;
    const qint32 firstChapter = chapters.empty() ? text.lines.count() : chapters.front();
    for (qint32 line = 0; line < firstChapter; ++line) {
        if (text::isSpoken(text.lines.at(line))) {
            starts.push_back(0);
            layout.chapterParts << layout.title;
            break;
        }
    }
    for (const qint32 chapter : chapters) {
        starts.push_back(chapter);
        layout.chapterParts << text.lineText(chapter);
    }
}

OutputLayout checkedLayout(const ExportRequest& request, const SpokenText& text,
                           std::vector<qint32>& partStarts)
{
    const QString fileTitle =
        text::CodePage::system().toUnicode(filenames::baseOf(request.textPath));
    const QString bookTitle = text.title.value_or(QString()).trimmed();
    OutputLayout layout{
        .path = request.outputPath,
        .format = request.format,
        .sampleRate = 0,
        .mp3KilobitsPerSecond = encoderSettings(request.quality).mp3KilobitsPerSecond,
        .title = bookTitle.isEmpty() ? fileTitle : bookTitle,
        .partSamples = {},
        .chapterParts = {},
        .text = identifyText(request.textPath),
        .textPath = request.textPath,
    };
    if (request.byChapters && !text.chapters.empty())
        layOutChapters(text, layout, partStarts);
    checkOutputNames(layout, request.partMinutes.has_value() && layout.chapterParts.isEmpty());
    return layout;
}

// The text's file is looked at before it is read: a device is refused without reading it.
SpokenText readCheckedText(const QByteArray& path)
{
    identifyText(path);
    return readSpokenText(path);
}

// lorvik's voice for lines: a configured voice espeak-ng does not know is refused, not
// quietly replaced.
std::unique_ptr<engines::espeak::EspeakSynthesizer> startVoice()
{
    namespace espeak = engines::espeak;
    espeak::EspeakSynthesizer::startLibrary();
    auto synthesizer =
        std::make_unique<espeak::EspeakSynthesizer>(espeak::voiceCandidatesForUser());
    const QString refusal =
        espeak::lineVoiceRefusal(espeak::configuredVoice(), synthesizer->voice());
    if (!refusal.isEmpty())
        throw text::Error(refusal);
    qCDebug(lcGravar) << "voice" << synthesizer->voice();
    return synthesizer;
}

qint64 totalWeight(const text::TextLines& lines)
{
    qint64 total = 0;
    for (qint32 line = 0; line < lines.count(); ++line)
        total += lineWeight(lines, line);
    return total;
}

void sayOnStandardError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

ExportJob::ExportJob(const ExportRequest& request)
    : text_(readCheckedText(request.textPath))
    , layout_(checkedLayout(request, text_, partStarts_))
    , runs_(cutIntoRuns(text_.lines, RunBytes, text_.chapters))
    , settings_(encoderSettings(request.quality))
    , synthesizer_(startVoice())
    , sampleRate_(synthesizer_->sampleRate())
{
    layout_.sampleRate = sampleRate_;
    if (request.partMinutes && layout_.chapterParts.isEmpty()) // 32-bit minutes: no overflow
        layout_.partSamples = qint64(*request.partMinutes) * 60 * sampleRate_;
    output_ = std::make_unique<OutputParts>(layout_);
    textWeight_ = totalWeight(text_.lines);

    const int wordsPerMinute = engines::espeak::wordsPerMinuteForLevel(request.speedLevel);
    qCDebug(lcGravar) << "level" << request.speedLevel << "at" << wordsPerMinute << "wpm";
    // Runs in each worker process, on its own copy of this one: the run spoken whole, then
    // encoded, cut where the plan says.
    auto speakRun = [this, wordsPerMinute](const LineRun& run, runstream::Writer& out,
                                           const ParallelSynthesis::PlanAsker& plan) {
        std::vector<qint16> sound;
        std::vector<qint64> lengths;
        for (qint32 line = run.first; line < run.end; ++line) {
            const size_t before = sound.size();
            if (text::isSpoken(text_.lines.at(line)))
                synthesizer_->synthesize(text_.lineText(line), wordsPerMinute,
                                         [&sound](std::span<const qint16> samples) {
                                             sound.insert(sound.end(), samples.begin(),
                                                          samples.end());
                                             return true;
                                         });
            lengths.push_back(qint64(sound.size() - before));
        }
        const std::vector<qint32> partEnds = plan(lengths);
        encodeRun(layout_.format, sampleRate_, settings_, run, sound, lengths, partEnds, out);
    };
    // More workers than processors would only share them, each with its own copy of what
    // espeak-ng writes.
    const int processors = workersForThisProcess();
    ParallelSynthesis::Planning planning{
        .planner = [this](const LineRun& run,
                          std::span<const qint64> lengths) { return partEndsIn(run, lengths); },
        .inOrder = layout_.partSamples.has_value(),
    };
    runstream::Reader::Events events{
        .samples = [this](std::span<const qint16> samples) { output_->samples(samples); },
        .lineEnd = [this](qint64 samples) { output_->lineEnd(samples); },
        .header = [this](qint32 index,
                         std::span<const char> bytes) { output_->header(index, bytes); },
        .packet = [this](qint64 value,
                         std::span<const char> bytes) { output_->packet(value, bytes); },
        .partEnd = [this] { output_->partEnd(); },
        .failure = {},
    };
    synthesis_ = std::make_unique<ParallelSynthesis>(
        runs_, std::min(request.workers.value_or(processors), processors), speakRun,
        std::move(planning),
        ParallelSynthesis::Sink{
            .runBegins = [this](qsizetype run) { onRunBegins(run); },
            .events = std::move(events),
            .lineEnded = [this](qint32 line) { onLineEnded(line); },
        });
    // Queued: the synthesis may be gone by the time they are handled, never while it runs.
    connect(synthesis_.get(), &ParallelSynthesis::finished, this, &ExportJob::onFinished,
            Qt::QueuedConnection);
    connect(synthesis_.get(), &ParallelSynthesis::failed, this, &ExportJob::onFailed,
            Qt::QueuedConnection);

    signals_ = std::make_unique<signalwatch::SignalWatch>(QList<int>{SIGINT, SIGTERM, SIGHUP});
    connect(signals_.get(), &signalwatch::SignalWatch::received, this, &ExportJob::onStopSignal);

    progressTimer_.setInterval(ProgressMilliseconds);
    connect(&progressTimer_, &QTimer::timeout, this, &ExportJob::showProgress);
}

// Where the run's parts end. By chapters: after a run that the next part begins after (runs
// are cut at chapters). In parts of minutes, made in the text's order: at the first line end
// once the part holds enough sound.
std::vector<qint32> ExportJob::partEndsIn(const LineRun& run, std::span<const qint64> lengths)
{
    std::vector<qint32> ends;
    if (!layout_.chapterParts.isEmpty()) {
        if (std::binary_search(partStarts_.begin(), partStarts_.end(), run.end))
            ends.push_back(run.end - 1);
        return ends;
    }
    if (!layout_.partSamples)
        return ends;
    for (qint32 line = run.first; line < run.end; ++line) {
        samplesInPart_ += lengths[size_t(line - run.first)];
        if (samplesInPart_ > 0 && samplesInPart_ >= *layout_.partSamples) {
            ends.push_back(line);
            samplesInPart_ = 0;
        }
    }
    return ends;
}

void ExportJob::onRunBegins(qsizetype run)
{
    const qint32 first = runs_[size_t(run)].first;
    if (std::binary_search(text_.chapters.begin(), text_.chapters.end(), first))
        output_->chapterBegins(text_.lineText(first));
}

ExportJob::~ExportJob()
{
    stop();
}

int ExportJob::run()
{
    // Started before the first showProgress(), which reads it.
    elapsed_.start();
    showProgress();
    progressTimer_.start();
    synthesis_->start();
    return QCoreApplication::exec();
}

void ExportJob::onLineEnded(qint32 line)
{
    weightDone_ += lineWeight(text_.lines, line);
}

void ExportJob::showProgress()
{
    // A text without lines has weight 0 and is shown as complete instead of dividing by zero.
    // 33,075 samples at 22,050 Hz show as 1,500 ms.
    progressLine_.show({
        .textDone = textWeight_ > 0 ? double(weightDone_) / double(textWeight_) : 1.0,
        .audioMilliseconds = output_ ? output_->samplesWritten() * 1000 / sampleRate_ : 0,
        .elapsedMilliseconds = elapsed_.elapsed(),
    });
}

void ExportJob::onFinished()
{
    // First: a tick already due would draw the line again after its end.
    progressTimer_.stop();
    try {
        output_->finish();
    } catch (const text::Error& error) {
        return onFailed(QString::fromUtf8(error.what()));
    }
    showProgress();
    progressLine_.end();
    qCDebug(lcGravar) << "done in" << elapsed_.elapsed() << "ms";
    QCoreApplication::exit(0);
}

void ExportJob::onFailed(const QString& reason)
{
    stop(); // the timer first
    progressLine_.end();
    sayOnStandardError(reason);
    QCoreApplication::exit(1);
}

void ExportJob::onStopSignal(int signalNumber)
{
    stop();
    progressLine_.end();
    qCDebug(lcGravar) << "stopped by signal" << signalNumber;
    signals_->actAsUnwatched(signalNumber);
    QCoreApplication::exit(1); // the signal's action was to do nothing
}

// Ends the workers and removes the file in progress.
void ExportJob::stop()
{
    // The sink writes through output_, so the synthesis must go before it. Calling this again, as
    // the destructor does after a failure, changes nothing.
    progressTimer_.stop();
    synthesis_.reset();
    output_.reset();
}

} // namespace gravar
