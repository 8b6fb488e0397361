#pragma once

#include <QString>

namespace classlib {

// Reads the text of a message box aloud, for a listener who cannot see the box. The
// application asks for it while a box is open, unless a screen reader reads boxes already.
class MessageVoice {
public:
    // Starts saying the text and returns at once. Throws a std::exception when it cannot.
    virtual void sayMessage(const QString& text) = 0;
    // Silences the message, if it is still being said. Throws a std::exception when it cannot.
    virtual void silenceMessage() = 0;

protected:
    MessageVoice() = default;
    ~MessageVoice() = default;
    MessageVoice(const MessageVoice&) = default;
    MessageVoice& operator=(const MessageVoice&) = default;
};

} // namespace classlib
