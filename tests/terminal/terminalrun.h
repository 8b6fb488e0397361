#pragma once

#include "posix/filedescriptor.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include <optional>

// A program run on a pseudo-terminal of its own, as a job-control shell runs it: the terminal
// is its standard input and output and the controlling terminal of a session whose leader
// stands in for the shell, and the program is the foreground job in a process group of its
// own, so that Ctrl-C, Ctrl-Z and SIGCONT work as they do for a user. Standard error goes to a
// file, read back as the program's log, or to the terminal, as in a shell that leaves it there.
class TerminalRun {
public:
    enum class Errors { ToFile, ToTerminal };

    // environment: "NAME=value" sets, "NAME" removes, over the test's own environment.
    TerminalRun(const QString& program, const QStringList& arguments,
                const QStringList& environment = {}, Errors errors = Errors::ToFile);
    ~TerminalRun(); // kills the program if it still runs
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    pid_t pid() const { return pid_; }

    // Types bytes on the terminal, as a keyboard does.
    void type(const QByteArray& bytes);
    // What the program wrote on the terminal so far, CR LF as LF.
    QString screen();
    bool waitForScreen(const QString& text, int milliseconds = 20000);

    // The terminal's settings as `stty -g` prints them: now, and before the program started.
    QString settings() const;
    const QString& settingsAtStart() const { return settingsAtStart_; }

    // The lines of standard error, and those of one logging category without its name.
    QStringList errorLines() const;
    QStringList errorLinesOf(const QString& category) const;
    bool waitForErrorLines(const QString& text, int count, int milliseconds = 20000);

    // Whether the program is stopped (by Ctrl-Z, say); waits for it to become so.
    bool isStopped() const;
    bool waitUntilStopped(int milliseconds = 10000);

    // Waits for the program to end; false when it did not in time. Then its wait status.
    bool waitForEnd(int milliseconds = 20000);
    std::optional<int> exitCode() const;       // when it exited
    std::optional<int> killedBySignal() const; // when a signal ended it

private:
    void readReports();

    QTemporaryDir directory_;
    posix::FileDescriptor master_;
    posix::FileDescriptor slave_;
    QString slaveName_;
    QString settingsAtStart_;
    posix::FileDescriptor
        reports_; // the stand-in shell's pipe: the program's pid, then its wait status
    pid_t shell_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    QByteArray output_;
};
