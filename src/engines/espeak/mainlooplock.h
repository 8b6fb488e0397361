#pragma once

#include <pulse/thread-mainloop.h>

namespace engines::espeak {

// Holds PulseAudio's threaded main loop lock for a scope: every call on a context or stream
// of that loop from another thread must be made under it.
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop)
        : mainloop_(mainloop)
    {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

} // namespace engines::espeak
