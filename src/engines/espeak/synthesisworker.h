#pragma once

#include "samplequeue.h"

#include <QObject>
#include <QString>

namespace engines::espeak {

class EspeakSynthesizer;
class SoundOutput;

// Lives on the synthesis thread and is only called there, through queued calls: it turns
// one text at a time into sound for the output, abandoning a text as soon as it is dropped.
class SynthesisWorker : public QObject {
    Q_OBJECT

public:
    SynthesisWorker(EspeakSynthesizer& synthesizer, SoundOutput& output);

    void connectSound();
    void speak(engines::espeak::TextId id, const QString& text, int wordsPerMinute);

signals:
    // espeak-ng failed on a text, which is then dropped.
    void failed(const QString& description);

private:
    EspeakSynthesizer& synthesizer_;
    SoundOutput& output_;
};

} // namespace engines::espeak
