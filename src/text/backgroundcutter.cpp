/*
 * Cuts a growing text on a second thread: arrived() publishes its latest address and size under
 * the mutex, run() cuts up to there unlocked, and stop() lets it catch up, then joins.
 */
#include "text/backgroundcutter.h"

#include "text/linecutter.h"

namespace text {

BackgroundCutter::BackgroundCutter(LineCutter& cutter)
    : cutter_(cutter)
    , thread_([this] { run(); })
{
}

BackgroundCutter::~BackgroundCutter()
{
    stop();
}

void BackgroundCutter::arrived(QByteArrayView readSoFar)
{
    // The join in stop() means the old text is no longer read once this returns.
    if (readSoFar.isEmpty()) {
        stop();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (failure_)
            std::rethrow_exception(failure_);
        if (stopping_)
            return;
        text_ = readSoFar.data();
        available_ = readSoFar.size();
    }
    changed_.notify_one();
}

void BackgroundCutter::finish()
{
    stop();
    // Needs no lock: the thread that writes it has been joined.
    if (failure_)
        std::rethrow_exception(failure_);
}

void BackgroundCutter::run()
{
    qint64 cut = 0; // what has been handed to the cutter
    std::unique_lock lock(mutex_);
    for (;;) {
        // Arrivals during a cut merge: with 100 bytes cut, 200 then 300 arriving give one pass to
        // 300.
        changed_.wait(lock, [&] { return stopping_ || available_ != cut; });
        if (available_ == cut)
            return; // stopping, and all that arrived is cut
        const char* text = text_;
        cut = available_;
        lock.unlock();
        try {
            cutter_.cutAvailable(text, cut);
        } catch (...) {
            lock.lock();
            failure_ = std::current_exception();
            return;
        }
        lock.lock();
    }
}

void BackgroundCutter::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    // Already joined when the destructor follows finish().
    if (thread_.joinable())
        thread_.join();
}

} // namespace text
