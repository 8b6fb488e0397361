#pragma once

#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <csignal>

namespace terminal {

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

    // Takes the signal's default action now (stopping, or ending the process), as if it had
    // never been watched; when that returns (the process was stopped and continued, or the
    // action was to do nothing) the signal is watched again.
    void actAsDefault(int signalNumber);

signals:
    void received(int signalNumber);

private:
    void readPipe();
    void watch(int signalNumber);

    struct Former {
        int signalNumber;
        struct sigaction action;
    };
    QList<Former> former_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace terminal
