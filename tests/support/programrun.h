#pragma once

#include <QByteArrayList>
#include <QProcess>
#include <QStringList>

// The built reader run as a user runs it, with the probe loaded into it: the probe reports
// windows and boxes on standard output (answering boxes) and types the keys it is sent.
class ProgramRun {
public:
    // environment: "NAME=value" sets, "NAME" removes. launcher: a command that runs the
    // program for us (e.g. as another user), the program's path and arguments following it.
    // program: the path to run it by (a link to it, say); the built program when empty.
    explicit ProgramRun(const QStringList& arguments, const QStringList& environment = {},
                        const QStringList& launcher = {}, const QString& program = {});
    ~ProgramRun();

    // The built program, or the copy LORVIK_PROGRAM names.
    static QString programPath();

    // Types a key by name (see the probe: space, return, enter, escape, plus, minus...).
    void type(const QString& keyName);

    // Waits for the program to end; false when it did not within the time.
    bool waitForEnd(int milliseconds = 20000);
    // Waits until the output holds a line containing text; false when it did not in time.
    bool waitForOutputLine(const QString& text, int milliseconds = 20000);
    // Waits until the error output holds this many lines containing text.
    bool waitForErrorLines(const QString& text, int count, int milliseconds = 20000);

    QStringList outputLines();                         // the probe's reports, without their times
    QStringList errorLines();                          // what the program wrote to standard error
    QStringList errorLinesOf(const QString& category); // that category's messages only

    QProcess& process() { return process_; }

private:
    void collect();

    QProcess process_;
    QByteArray output_;
    QByteArray errors_;
};
