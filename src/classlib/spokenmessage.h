#pragma once

#include "messagevoice.h"

#include <QObject>
#include <QString>

namespace classlib {

// Reads a box's text aloud while the box is open: it is said when this is made, in the form
// the voice says it (messages::spokenFormOf), and silenced at the user's next key and when
// this goes. The box still takes every key.
class SpokenMessage : public QObject {
    Q_OBJECT

public:
    // voice: nullptr to say nothing.
    SpokenMessage(MessageVoice* voice, const QString& text);
    ~SpokenMessage() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void silence();

    MessageVoice* saying_ = nullptr; // the voice, while it may still be saying the text
};

} // namespace classlib
