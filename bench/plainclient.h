#pragma once

#include "launch.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace bench {

// The plainest client of the speech service, in the benchmark's own process: libspeechd,
// priority "text", nothing else. It connects to the service SPEECHD_ADDRESS names; every call
// throws std::runtime_error when the service does not do what is asked. One at a time:
// libspeechd's callbacks carry no pointer of ours.
class PlainClient {
public:
    PlainClient();
    ~PlainClient();
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;

    void say(const QString& text);
    void cancel();
    // Says each line as soon as the service tells the one before has ended; returns when
    // each END came.
    std::vector<Clock::time_point> chain(const QStringList& lines);
};

} // namespace bench
