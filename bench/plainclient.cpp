/*
 * Speaks over one libspeechd connection and times the end of its messages. The library's own
 * thread runs onEnd, which stores message and time in ends; chain waits on endCame for them, both
 * under endLock.
 */
#include "plainclient.h"

#include <libspeechd.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace bench {

namespace {

SPDConnection* connection = nullptr;
std::mutex endLock;
std::condition_variable endCame;
// Never emptied: the ENDs of texts given to say() gather here too.
std::vector<std::pair<size_t, Clock::time_point>> ends;

void onEnd(size_t message, size_t, SPDNotificationType)
{
    // Read before locking, so that a wait for the lock adds nothing to the time.
    const auto now = Clock::now();
    const std::lock_guard lock(endLock);
    ends.emplace_back(message, now);
    endCame.notify_all();
}

} // namespace

PlainClient::PlainClient()
{
    char* error = nullptr;
    connection = spd_open2("lorvik-bench", "plain", nullptr, SPD_MODE_THREADED, nullptr, 0, &error);
    if (!connection)
        throw std::runtime_error(std::string("no speech service: ") + (error ? error : ""));
    connection->callback_end = onEnd;
    spd_set_notification_on(connection, SPD_END);
}

PlainClient::~PlainClient()
{
    spd_cancel(connection);
    spd_close(connection);
    connection = nullptr;
}

void PlainClient::say(const QString& text)
{
    if (spd_say(connection, SPD_TEXT, text.toUtf8().constData()) < 0)
        throw std::runtime_error("the speech service took no text");
}

void PlainClient::cancel()
{
    if (spd_cancel(connection))
        throw std::runtime_error("the speech service took no cancel");
}

std::vector<Clock::time_point> PlainClient::chain(const QStringList& lines)
{
    std::vector<Clock::time_point> ended;
    for (const QString& line : lines) {
        const int message = spd_say(connection, SPD_TEXT, line.toUtf8().constData());
        // The END may come before this lock is taken; the predicate is tested before sleeping, so
        // it is not missed. For message 7, an END of 6 at the back of ends keeps the wait going.
        std::unique_lock lock(endLock);
        if (message < 0 || !endCame.wait_for(lock, 30s, [&] {
                return !ends.empty() && ends.back().first == size_t(message);
            }))
            throw std::runtime_error("a chained line did not end");
        ended.push_back(ends.back().second);
    }
    return ended;
}

} // namespace bench
