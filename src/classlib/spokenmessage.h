#pragma once

#include "messagevoice.h"

#include <QObject>
#include <QString>

namespace classlib {

// Reads a box's text aloud while the box is open: it is said when this is made, and silenced
// at the user's next key and when this goes. Nothing is said while a screen reader runs: it
// reads the box itself, and two voices at once would talk over each other. The box still
// takes every key.
class SpokenMessage : public QObject {
    Q_OBJECT

public:
    SpokenMessage(MessageVoice* voice, const QString& text);
    ~SpokenMessage() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void silence();

    MessageVoice* saying_ = nullptr; // the voice, while it may still be saying the text
};

} // namespace classlib
