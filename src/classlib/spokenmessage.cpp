/*
 * Ties the reading of a box's text to the box's lifetime through an event filter on the whole
 * application. The constructor starts the voice, then the filter; a key press or the destructor
 * ends both, and saying_ tells whether anything is left to end.
 */
#include "spokenmessage.h"

#include "logging/categories.h"
#include "messages/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>

namespace classlib {

namespace {

Q_LOGGING_CATEGORY(lcMessages, logging::app::messages, QtInfoMsg)

} // namespace

SpokenMessage::SpokenMessage(MessageVoice* voice, const QString& text)
{
    if (!voice)
        return;
    // The box matters more than its reading: a voice that fails only costs the reading.
    try {
        voice->sayMessage(messages::spokenFormOf(text));
        saying_ = voice;
        QCoreApplication::instance()->installEventFilter(this);
    } catch (const std::exception& failure) {
        qCWarning(lcMessages).noquote() << "the box could not be read aloud:" << failure.what();
    }
}

SpokenMessage::~SpokenMessage()
{
    silence();
}

bool SpokenMessage::eventFilter(QObject* /*watched*/, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        silence();
    return false;
}

void SpokenMessage::silence()
{
    if (!saying_)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    // Cleared before the call, so that the destructor, coming after a key press or a failed
    // silencing, finds nothing more to do.
    MessageVoice* voice = std::exchange(saying_, nullptr);
    try {
        voice->silenceMessage();
    } catch (const std::exception& failure) {
        qCWarning(lcMessages).noquote()
            << "the box's reading could not be silenced:" << failure.what();
    }
}

} // namespace classlib
