#pragma once

#include "posix/filedescriptor.h"

#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <csignal>

namespace signalwatch {

// Signals turned into Qt signals on the thread that made this, through a pipe written by the
// signal handler: the handler does nothing else, and the work is done in the event loop. A
// signal the program was started with ignored stays ignored (a shell ignores SIGINT for a job
// run in the background, say). One exists at a time; it puts the signals' former handling
// back when it goes.
class SignalWatch : public QObject {
    Q_OBJECT

public:
    // Throws std::runtime_error when the pipe or a handler cannot be set up.
    explicit SignalWatch(const QList<int>& signalNumbers, QObject* parent = nullptr);
    ~SignalWatch() override;

    // Handles a watched signal now as it was handled before this watched it: by its default
    // action (stopping, or ending the process) or by the handler set before (one that gives
    // the terminal back first, say). When that returns (the process was stopped and continued,
    // or the action was to do nothing) the signal is watched again.
    void actAsUnwatched(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void readPipe();
    void watch(int signalNumber);
    void restoreFormerHandling();

    struct Former {
        int signalNumber;
        struct sigaction action;
    };
    QList<Former> former_;
    // The pipe's ends: the handler writes the signal's number, the event loop reads it.
    posix::FileDescriptor pipeRead_;
    posix::FileDescriptor pipeWrite_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace signalwatch
