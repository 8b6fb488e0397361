#pragma once

#include "commandline.h"
#include "encodersettings.h"
#include "outputparts.h"
#include "parallelsynthesis.h"
#include "progressline.h"
#include "spokentext.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace engines::espeak {
class EspeakSynthesizer;
}

namespace signalwatch {
class SignalWatch;
}

namespace gravar {

// One export: the text read as lorvik reads it, every line lorvik speaks synthesised with
// lorvik's voice and rate, and the sound written to the output files in order, one line's
// sound right after the one before, so that the silence between lines is the one a listener
// hears in lorvik.
class ExportJob : public QObject {
    Q_OBJECT

public:
    // Checks the output names against the text's file, reads the text, starts the voice and
    // opens the output, in that order; nothing is written when one fails. Throws
    // text::Error with the text for the user ("Arquivo invalido" for a text that cannot be
    // read, the output's name and why it cannot be written) or components::ComponentError
    // from espeak-ng.
    explicit ExportJob(const ExportRequest& request);
    ~ExportJob() override;

    // Runs the export to its end in the event loop; returns the exit code: 0 when every file is
    // complete, 1 after a failure, which is said on standard error and leaves no partial
    // file. Ctrl-C, SIGTERM and SIGHUP stop it at once: the file in progress is removed and the
    // process ends by the signal, as it would have without handling it.
    int run();

private:
    void onRunBegins(qsizetype run);
    std::vector<qint32> partEndsIn(const LineRun& run, std::span<const qint64> lengths);
    void onLineEnded(qint32 line);
    void onFinished();
    void onFailed(const QString& reason);
    void onStopSignal(int signalNumber);
    void showProgress();
    void stop();

    SpokenText text_;
    std::vector<qint32> partStarts_; // by chapters: the line each part begins with
    OutputLayout layout_;            // its sample rate and parts' length once the voice has started
    std::vector<LineRun> runs_;
    EncoderSettings settings_;
    qint64 samplesInPart_ = 0; // in parts of minutes: what the plan has put in the last part
    std::unique_ptr<engines::espeak::EspeakSynthesizer> synthesizer_;
    std::unique_ptr<OutputParts> output_;
    std::unique_ptr<ParallelSynthesis> synthesis_;
    std::unique_ptr<signalwatch::SignalWatch> signals_;
    ProgressLine progressLine_;
    QTimer progressTimer_;
    QElapsedTimer elapsed_;
    qint64 textWeight_ = 0;
    qint64 weightDone_ = 0;
    int sampleRate_ = 0;
};

} // namespace gravar
