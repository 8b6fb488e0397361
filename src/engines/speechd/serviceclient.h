#pragma once

#include "connectionstart.h"
#include "serviceconnection.h"
#include "servicesettings.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <unordered_map>

namespace engines::speechd {

// The engine's number for each time it hands a text to the service: rising, never reused.
using UtteranceId = quint64;

// Lives on a thread of its own and is called there only, through queued calls, except for
// dropBefore(): it holds the connection to the speech service, whose every call waits for
// the service's answer (and whose start can take seconds), so that the GUI thread never
// waits for the service. It connects when first needed and again after a loss.
class ServiceClient : public QObject {
    Q_OBJECT

public:
    // Connects when first needed: with the connection started early, if one is given.
    explicit ServiceClient(ServiceSettings settings,
                           std::shared_ptr<ConnectionStart> early = nullptr);
    ~ServiceClient() override;

    // From any thread: utterances numbered below firstKept are no longer wanted, and those
    // not yet handed to the service never will be.
    void dropBefore(UtteranceId firstKept) { firstKept_ = firstKept; }

    void connectService();
    // Cancels what it said, which the service would otherwise go on saying, and disconnects.
    void disconnectService() { connection_.reset(); }
    void say(engines::speechd::UtteranceId id, const QString& text, int rate);
    // Cancels what this client said; other programs' speech goes on.
    void cancel();

signals:
    void began(engines::speechd::UtteranceId id);
    void ended(engines::speechd::UtteranceId id);
    void cancelled(engines::speechd::UtteranceId id);
    // The service could not be reached or was lost, and with it every utterance up to
    // newestLost (0 when none was being said).
    void failed(engines::speechd::UtteranceId newestLost, const QString& description);

private:
    bool connected(UtteranceId sayingNow);
    std::unique_ptr<ServiceConnection> newConnection(quint64 number);
    void onNotification(quint64 connection, MessageId message, Notification notification);
    void onHangup(quint64 connection);
    void lose(UtteranceId sayingNow, const QString& description);

    const ServiceSettings settings_;
    std::shared_ptr<ConnectionStart> early_; // until its connection is taken
    std::unique_ptr<ServiceConnection> connection_;
    quint64 connectionNumber_ = 0; // tells a lost connection's late news from the current's
    std::optional<int> rate_;      // set on this connection
    std::unordered_map<MessageId, UtteranceId> saying_; // neither ended nor cancelled yet
    std::atomic<UtteranceId> firstKept_ = 0;
};

} // namespace engines::speechd
