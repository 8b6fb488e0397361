#pragma once

#include <QObject>
#include <QString>

namespace speech {

// What the DirectSS component needs of a speech engine: texts said in the order they come and
// reported once each when heard, a stop that silences at once, messages said before the
// texts, and a scale of speaking rates of its own. Lives on the GUI thread and is only called
// there; its signals come there too.
class SpeechEngine : public QObject {
    Q_OBJECT

public:
    // Speaking rates, in the engine's own units.
    struct Rates {
        int slowest = 0;
        int normal = 0; // what a voice is tuned for, and the rate of speed level 7
        int fastest = 0;
    };

    ~SpeechEngine() override = default;

    virtual Rates rates() const = 0;
    // The rate a speed level selects: 0 the slowest, 7 the normal rate, 99 the fastest, any
    // level beyond either end the rate at that end. No level is slower than the one below.
    virtual int rateForLevel(qint32 level) const = 0;

    // Queues the text at that rate and returns at once; textHeard() follows once when it has
    // been heard. Throws components::ComponentError when it cannot take texts at all.
    virtual void speak(const QString& text, int rate) = 0;
    // Silences at once and drops every text handed over so far, and the message: none of
    // them is reported.
    virtual void stop() = 0;
    // Whether a text handed to speak() has been neither heard nor dropped.
    virtual bool hasTextsPending() const = 0;

    // Says a message at once, before the texts: a text it cuts is said again from its start
    // after it. A message is never reported; one that cannot be said yet for want of sound is
    // tried again until it is silenced. Throws components::ComponentError when the engine
    // cannot say anything at all.
    virtual void sayMessage(const QString& text, int rate) = 0;
    // Silences the message, if it is still being said; the texts it cut go on.
    virtual void silenceMessage() = 0;

signals:
    // The oldest text still with the engine has been heard.
    void textHeard();
    // Texts could not be said (the sound went away, say) and were dropped, every one of
    // them: textsLost, at least one, had been handed to speak().
    void failed(const QString& description, int textsLost);

protected:
    SpeechEngine() = default;
};

} // namespace speech
