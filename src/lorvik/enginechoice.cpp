#include "enginechoice.h"

#include "components/component.h"
#include "engines/espeak/engineparts.h"
#include "engines/espeak/espeakengine.h"
#include "engines/speechd/speechdengine.h"
#include "messages/messages.h"

#include <clocale>
#include <langinfo.h>
#include <memory>

namespace {

// Says the program's messages with Lorvik's own voice and refuses every line with the reason:
// a mistyped engine name is heard as an error box at the first line (read aloud, as every
// box is), instead of being replaced quietly by another engine.
class RefusingLines final : public speech::SpeechEngine {
public:
    RefusingLines(std::unique_ptr<speech::SpeechEngine> voice, QString refusal)
        : voice_(std::move(voice))
        , refusal_(std::move(refusal))
    {
        // The voice is given messages alone, which are never reported: none of its signals
        // has anything to pass on.
    }

    Rates rates() const override { return voice_->rates(); }
    int rateForLevel(qint32 level) const override { return voice_->rateForLevel(level); }
    void speak(const QString&, int) override
    {
        throw components::ComponentError(refusal_.toStdString());
    }
    void stop() override { voice_->stop(); }
    bool hasTextsPending() const override { return false; }
    void sayMessage(const QString& text, int rate) override { voice_->sayMessage(text, rate); }
    void silenceMessage() override { voice_->silenceMessage(); }

private:
    std::unique_ptr<speech::SpeechEngine> voice_;
    QString refusal_;
};

speech::EngineFactory espeakEngine()
{
    // The voice and the sound server take about as long to start as Qt and the window: they
    // start now, and the speech component made with the window speaks with them once they are
    // ready, at its first text.
    auto parts = std::make_shared<engines::espeak::PartsStart>();
    return [parts] { return std::make_unique<engines::espeak::EspeakEngine>(parts); };
}

} // namespace

void setProgramCharacterType()
{
    engines::espeak::EspeakSynthesizer::restoreCharacterType();
    // In a locale of a single-byte set, without espeak-ng, the reasons would come in that set,
    // and their accented letters, read as UTF-8, would be lost.
    if (qstrcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

speech::EngineFactory chosenSpeechEngine(const QString& choice)
{
    if (choice.isEmpty() || choice == QLatin1String("espeak-ng"))
        return espeakEngine();
    if (choice == QLatin1String("speech-dispatcher")) {
        // Connecting takes about as long as Qt and the window take to start: it starts now.
        auto start = std::make_shared<engines::speechd::ConnectionStart>(
            engines::speechd::ServiceSettings::fromEnvironment());
        return [start] { return std::make_unique<engines::speechd::SpeechdEngine>(start); };
    }
    const QString refusal = messages::shown(messages::Id::UnknownEngine).arg(choice);
    return [voice = espeakEngine(), refusal] {
        return std::make_unique<RefusingLines>(voice(), refusal);
    };
}
