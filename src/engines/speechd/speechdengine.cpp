#include "speechdengine.h"

#include "logging.h"
#include "ratemapping.h"

namespace engines::speechd {

namespace {

// How often a message waiting for the service tries again.
constexpr int messageRetryMilliseconds = 1000;

} // namespace

SpeechdEngine::SpeechdEngine(ServiceSettings settings)
    : SpeechdEngine(std::make_unique<ServiceClient>(std::move(settings)))
{
}

SpeechdEngine::SpeechdEngine(std::shared_ptr<ConnectionStart> start)
    : SpeechdEngine(std::make_unique<ServiceClient>(start->settings(), start))
{
}

SpeechdEngine::SpeechdEngine(std::unique_ptr<ServiceClient> client)
    : client_(std::move(client))
{
    messageRetry_.setSingleShot(true);
    messageRetry_.setInterval(messageRetryMilliseconds);
    connect(&messageRetry_, &QTimer::timeout, this, &SpeechdEngine::sayNext);

    client_->moveToThread(&clientThread_);
    // The client's thread writes to the service: SIGPIPE is blocked there (see
    // blockBrokenPipeSignal). The connection also ends there, its last writes with it.
    connect(
        &clientThread_, &QThread::started, &clientThread_, [] { blockBrokenPipeSignal(); },
        Qt::DirectConnection);
    connect(
        &clientThread_, &QThread::finished, client_.get(),
        [client = client_.get()] { client->disconnectService(); }, Qt::DirectConnection);
    connect(client_.get(), &ServiceClient::began, this,
            [](UtteranceId id) { qCDebug(lcSpeechd) << "began" << id; });
    connect(client_.get(), &ServiceClient::ended, this, &SpeechdEngine::onEnded);
    connect(client_.get(), &ServiceClient::cancelled, this, &SpeechdEngine::onCancelled);
    connect(client_.get(), &ServiceClient::failed, this, &SpeechdEngine::onFailure);
    clientThread_.setObjectName(QStringLiteral("lorvik-speechd"));
    clientThread_.start();
    // Connecting now spares the first line the wait.
    QMetaObject::invokeMethod(client_.get(), &ServiceClient::connectService, Qt::QueuedConnection);
}

SpeechdEngine::~SpeechdEngine()
{
    client_->dropBefore(nextId_);
    clientThread_.quit(); // the client then cancels what it said: the service would go on
    clientThread_.wait();
}

SpeechdEngine::Rates SpeechdEngine::rates() const
{
    return {rate::minimum, rate::normal, rate::maximum};
}

int SpeechdEngine::rateForLevel(qint32 level) const
{
    return serviceRateForLevel(level);
}

void SpeechdEngine::speak(const QString& text, int rate)
{
    pending_.push_back({text, rate});
    sayNext();
}

void SpeechdEngine::stop()
{
    pending_.clear();
    message_.reset();
    messageRetry_.stop();
    withdraw();
}

void SpeechdEngine::sayMessage(const QString& text, int rate)
{
    message_ = Text{text, rate};
    messageRetry_.stop();
    withdraw();
    sayNext();
}

void SpeechdEngine::silenceMessage()
{
    messageRetry_.stop();
    if (!message_)
        return;
    message_.reset();
    if (sayingMessage_)
        withdraw();
    sayNext(); // the text the message cut, from its start
}

// Hands the service the message, or else the oldest text, unless it has something already.
void SpeechdEngine::sayNext()
{
    if (saying_ != 0)
        return;
    const Text* next = message_ ? &*message_ : pending_.empty() ? nullptr : &pending_.front();
    if (!next)
        return;
    saying_ = nextId_++;
    sayingMessage_ = message_.has_value();
    QMetaObject::invokeMethod(
        client_.get(),
        [client = client_.get(), id = saying_, text = next->text, rate = next->rate] {
            client->say(id, text, rate);
        },
        Qt::QueuedConnection);
}

// Cancels what the service has of ours; its news about it is ignored from now on.
void SpeechdEngine::withdraw()
{
    if (saying_ == 0)
        return;
    qCDebug(lcSpeechd) << "withdraw" << saying_;
    saying_ = 0;
    client_->dropBefore(nextId_);
    QMetaObject::invokeMethod(client_.get(), &ServiceClient::cancel, Qt::QueuedConnection);
}

void SpeechdEngine::onEnded(UtteranceId id)
{
    if (id != saying_)
        return; // withdrawn after the service had finished it
    saying_ = 0;
    if (sayingMessage_) {
        message_.reset();
        sayNext();
        return;
    }
    pending_.pop_front();
    sayNext(); // before telling, so that the next text loses no time
    emit textHeard();
}

void SpeechdEngine::onCancelled(UtteranceId id)
{
    if (id != saying_)
        return; // withdrawn by us
    // Cut by a screen reader's message (or another program's text): said again from its
    // start, which the service does once what cut it has been said.
    qCDebug(lcSpeechd) << "cut by another program:" << id;
    saying_ = 0;
    sayNext();
}

void SpeechdEngine::onFailure(UtteranceId newestLost, const QString& description)
{
    // A failure that cost nothing (nothing was being said, or what is with the client now was
    // handed over after it) is not told: the next text connects again. One that cost texts is,
    // and the texts after them are dropped too, so that reading does not go on past a line the
    // user never heard.
    if (saying_ == 0 || saying_ > newestLost) {
        qCDebug(lcSpeechd).noquote() << "while idle:" << description;
        return;
    }
    saying_ = 0;
    const int textsLost = int(pending_.size());
    pending_.clear();
    if (message_) {
        qCDebug(lcSpeechd).noquote() << "message not said, trying again:" << description;
        messageRetry_.start();
    }
    if (textsLost > 0)
        emit failed(description, textsLost);
}

} // namespace engines::speechd
