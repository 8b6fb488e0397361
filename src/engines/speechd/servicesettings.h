#pragma once
#include "messages/messages.h"

#include <QString>

#include <stdexcept>

namespace engines::speechd {

// The service could not be reached, or was lost; what() says why, in the listener's words.
class ServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the listener is told when the service goes away.
inline std::string lostServiceText()
{
    return messages::shown(messages::Id::ServiceLost).toStdString();
}

// Which speech service to speak through, and how.
struct ServiceSettings {
    // Written as SPEECHD_ADDRESS is ("unix_socket:/path/speechd.sock",
    // "inet_socket:host:port"). Empty: the desktop's own service, at libspeechd's default
    // socket.
    QString address;
    // Whether libspeechd may start the service when it is not running, as speech-dispatcher
    // clients do for the desktop's own service.
    bool autospawn = true;
    // A language ("pt-BR") or one of the service's voice names ("Portuguese (Brazil)+Adam").
    // Empty: the language and voice the listener configured in the service.
    QString voice;

    // The service SPEECHD_ADDRESS names, else the desktop's own, and the voice LORVIK_VOICE
    // names. Only the desktop's own is started when missing: the service libspeechd's
    // autospawn starts listens where its configuration says, not at another address (it
    // starts, refuses, and ends, which took 15 s on a busy machine), and whoever set an
    // address runs the service there.
    static ServiceSettings fromEnvironment();
};

// Whether a voice setting names a language (a language tag: "pt", "pt-BR", "pt_BR") rather
// than one of the service's voices.
bool isLanguageTag(const QString& voice);
// A language tag as the service's voices write theirs: "pt_br" and "PT-br" are "pt-BR".
QString canonicalLanguageTag(const QString& tag);

} // namespace engines::speechd
