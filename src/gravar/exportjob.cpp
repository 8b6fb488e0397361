#include "exportjob.h"

#include "classlib/text/codepage.h"
#include "classlib/text/error.h"
#include "classlib/text/spokenlines.h"
#include "engines/espeak/espeaksynthesizer.h"
#include "engines/espeak/ratemapping.h"
#include "engines/espeak/voicechoice.h"
#include "logging.h"
#include "logging/categories.h"
#include "messages/messages.h"
#include "outputparts.h"
#include "terminal/signals/signalwatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

Q_LOGGING_CATEGORY(lcGravar, logging::gravar, QtInfoMsg)

namespace gravar {

namespace {

// A few updates a second: enough to see it move, few enough for a screen reader.
constexpr int ProgressMilliseconds = 250;

const QString InvalidFileText = messages::shown(messages::Id::InvalidFile);

classlib::TextLines readText(const QByteArray& path)
{
    classlib::TextLines lines;
    try {
        // The workers are forked from this process: they must find the text whole in memory
        // of its own.
        lines.readFile(path, classlib::FileHolding::Read);
    } catch (const std::exception& failure) {
        qCWarning(lcGravar).noquote() << QString::fromUtf8(failure.what());
        throw classlib::Error(InvalidFileText);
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
        throw classlib::Error(refusal);
    qCDebug(lcGravar) << "voice" << synthesizer->voice();
    return synthesizer;
}

qint64 totalWeight(const classlib::TextLines& lines)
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
    : lines_(readText(request.textPath))
    , synthesizer_(startVoice())
    , sampleRate_(synthesizer_->sampleRate())
{
    OutputLayout layout{
        .path = request.outputPath,
        .format = request.format,
        .sampleRate = sampleRate_,
        .title = QFileInfo(QFile::decodeName(request.textPath)).completeBaseName(),
        .partSamples = {},
    };
    if (request.partMinutes)
        layout.partSamples = qint64(*request.partMinutes) * 60 * sampleRate_;
    output_ = std::make_unique<OutputParts>(layout);
    textWeight_ = totalWeight(lines_);

    const int wordsPerMinute = engines::espeak::wordsPerMinuteForLevel(request.speedLevel);
    qCDebug(lcGravar) << "level" << request.speedLevel << "at" << wordsPerMinute << "wpm";
    // Runs in each worker process, on its own copy of this one.
    auto speakRun = [this, wordsPerMinute](const LineRun& run, runstream::Writer& out) {
        const classlib::CodePage& codePage = classlib::CodePage::system();
        for (qint32 line = run.first; line < run.end; ++line) {
            const QByteArrayView bytes = lines_.at(line);
            if (classlib::isSpoken(bytes))
                synthesizer_->synthesize(codePage.toUnicode(bytes), wordsPerMinute,
                                         [&out](std::span<const qint16> samples) {
                                             out.samples(samples);
                                             return true;
                                         });
            out.lineEnd();
        }
    };
    synthesis_ = std::make_unique<ParallelSynthesis>(
        cutIntoRuns(lines_), request.workers.value_or(workersForThisProcess()), speakRun,
        ParallelSynthesis::Sink{
            .samples = [this](std::span<const qint16> samples) { output_->write(samples); },
            .lineEnded = [this](qint32 line) { onLineEnded(line); },
        });
    // Queued: the synthesis may be gone by the time they are handled, never while it runs.
    connect(synthesis_.get(), &ParallelSynthesis::finished, this, &ExportJob::onFinished,
            Qt::QueuedConnection);
    connect(synthesis_.get(), &ParallelSynthesis::failed, this, &ExportJob::onFailed,
            Qt::QueuedConnection);

    signals_ = std::make_unique<terminal::SignalWatch>(QList<int>{SIGINT, SIGTERM, SIGHUP});
    connect(signals_.get(), &terminal::SignalWatch::received, this, &ExportJob::onStopSignal);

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
    try {
        output_->finish();
    } catch (const classlib::Error& error) {
        return onFailed(QString::fromUtf8(error.what()));
    }
    showProgress();
    progressLine_.end();
    qCDebug(lcGravar) << "done in" << elapsed_.elapsed() << "ms";
    QCoreApplication::exit(0);
}

void ExportJob::onFailed(const QString& reason)
{
    stop();
    progressLine_.end();
    sayOnStandardError(reason);
    QCoreApplication::exit(1);
}

void ExportJob::onStopSignal(int signalNumber)
{
    stop();
    progressLine_.end();
    qCDebug(lcGravar) << "stopped by signal" << signalNumber;
    signals_->actAsDefault(signalNumber);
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
