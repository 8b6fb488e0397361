#include "exportjob.h"

#include "engines/espeak/espeaksynthesizer.h"
#include "engines/espeak/ratemapping.h"
#include "engines/espeak/voicechoice.h"
#include "logging.h"
#include "logging/categories.h"
#include "messages/messages.h"
#include "outputparts.h"
#include "signalwatch/signalwatch.h"
#include "text/codepage.h"
#include "text/error.h"
#include "text/spokenlines.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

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

OutputLayout checkedLayout(const ExportRequest& request)
{
    OutputLayout layout{
        .path = request.outputPath,
        .format = request.format,
        .sampleRate = 0,
        .title = text::CodePage::system().toUnicode(filenames::baseOf(request.textPath)),
        .partSamples = {},
        .text = identifyText(request.textPath),
        .textPath = request.textPath,
    };
    checkOutputNames(layout.path, request.partMinutes.has_value(), layout.text, layout.textPath);
    return layout;
}

text::TextLines readText(const QByteArray& path)
{
    text::TextLines lines;
    try {
        // The workers are forked from this process: they must find the text whole in memory
        // of its own.
        lines.readFile(path, text::FileHolding::Read);
    } catch (const std::exception& failure) {
        qCWarning(lcGravar).noquote() << QString::fromUtf8(failure.what());
        throw text::Error(InvalidFileText);
    }
    return lines;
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
    : layout_(checkedLayout(request))
    , lines_(readText(request.textPath))
    , synthesizer_(startVoice())
    , sampleRate_(synthesizer_->sampleRate())
{
    layout_.sampleRate = sampleRate_;
    if (request.partMinutes) // a 32-bit count of minutes: no overflow in 64 bits
        layout_.partSamples = qint64(*request.partMinutes) * 60 * sampleRate_;
    output_ = std::make_unique<OutputParts>(layout_);
    textWeight_ = totalWeight(lines_);

    const int wordsPerMinute = engines::espeak::wordsPerMinuteForLevel(request.speedLevel);
    qCDebug(lcGravar) << "level" << request.speedLevel << "at" << wordsPerMinute << "wpm";
    // Runs in each worker process, on its own copy of this one.
    auto speakRun = [this, wordsPerMinute](const LineRun& run, runstream::Writer& out) {
        const text::CodePage& codePage = text::CodePage::system();
        for (qint32 line = run.first; line < run.end; ++line) {
            const QByteArrayView bytes = lines_.at(line);
            if (text::isSpoken(bytes))
                synthesizer_->synthesize(codePage.toUnicode(bytes), wordsPerMinute,
                                         [&out](std::span<const qint16> samples) {
                                             out.samples(samples);
                                             return true;
                                         });
            out.lineEnd();
        }
    };
    // More workers than processors would only share them, each with its own copy of what
    // espeak-ng writes.
    const int processors = workersForThisProcess();
    synthesis_ = std::make_unique<ParallelSynthesis>(
        cutIntoRuns(lines_), std::min(request.workers.value_or(processors), processors), speakRun,
        ParallelSynthesis::Sink{
            .samples = [this](std::span<const qint16> samples) { output_->write(samples); },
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

ExportJob::~ExportJob()
{
    stop();
}

int ExportJob::run()
{
    elapsed_.start();
    showProgress();
    progressTimer_.start();
    synthesis_->start();
    return QCoreApplication::exec();
}

void ExportJob::onLineEnded(qint32 line)
{
    weightDone_ += lineWeight(lines_, line);
    output_->endLine();
}

void ExportJob::showProgress()
{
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
    progressTimer_.stop();
    synthesis_.reset();
    output_.reset();
}

} // namespace gravar
