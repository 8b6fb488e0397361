#pragma once

#include <QByteArrayView>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace text {

class LineCutter;

// Cuts a text into lines on a thread of its own while the calling thread reads the rest of
// it, for TextLines::readFile. Internal to this library.
class BackgroundCutter {
public:
    explicit BackgroundCutter(LineCutter& cutter);
    ~BackgroundCutter();
    BackgroundCutter(const BackgroundCutter&) = delete;
    BackgroundCutter& operator=(const BackgroundCutter&) = delete;

    // The text read so far (see TextArrival); rethrows what the cutting threw, which ends the
    // read. Once the text moves, the rest is left to the caller.
    void arrived(QByteArrayView readSoFar);

    // Waits until what arrived is cut; rethrows what the cutting threw.
    void finish();

private:
    void run();
    void stop();

    LineCutter& cutter_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* text_ = nullptr;
    qint64 available_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_; // last: it starts once everything above is ready
};

} // namespace text
