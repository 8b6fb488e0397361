#include "synthesisworker.h"

#include "espeaksynthesizer.h"
#include "logging.h"
#include "soundoutput.h"

#include <QThread>

#include <exception>

namespace engines::espeak {

SynthesisWorker::SynthesisWorker(EspeakSynthesizer& synthesizer, SoundOutput& output)
    : synthesizer_(synthesizer)
    , output_(output)
{
}

void SynthesisWorker::connectSound()
{
    Q_ASSERT(QThread::currentThread() == thread());
    output_.connect();
}

void SynthesisWorker::speak(TextId id, const QString& text, int wordsPerMinute)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (output_.isDropped(id))
        return; // stopped before its turn came
    // A connection that failed or broke since the last text is tried again, so speech comes
    // back by itself once the sound server is back.
    output_.connect();
    output_.beginText(id);
    qCDebug(lcEspeak) << "text" << id << "at" << wordsPerMinute << "wpm," << text.size()
                      << "characters";
    try {
        const bool finished = synthesizer_.synthesize(
            text, wordsPerMinute,
            [this, id](std::span<const qint16> samples) { return output_.append(id, samples); });
        if (finished)
            output_.endText(id);
        else
            qCDebug(lcEspeak) << "text" << id << "abandoned";
    } catch (const std::exception& error) {
        emit failed(QString::fromStdString(error.what()));
    }
}

} // namespace engines::espeak
