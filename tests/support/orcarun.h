#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ScreenReaderDesktop;

// The real screen reader, Orca, on a test's desktop, silenced. Orca writes each utterance
// to its debug log ("SPEECH OUTPUT: 'text'") before handing it to its speech server; its
// hook for user code (orca-customizations.py in its preferences folder) gives it a speech
// server that makes no sound. It runs with a home and settings of its own, so nothing
// reaches the user's, and through python3 rather than as "orca": Orca refuses to start while
// another Orca of the same user runs, and a developer's own screen reader must neither stop
// the test's nor be stopped by it.
class OrcaRun {
public:
    explicit OrcaRun(const ScreenReaderDesktop& desktop);
    ~OrcaRun();
    OrcaRun(const OrcaRun&) = delete;
    OrcaRun& operator=(const OrcaRun&) = delete;

    // Starts Orca and waits until it has said that it is on; false when it did not.
    bool start();

    // Everything Orca has said so far, one utterance each, in order.
    QStringList spoken() const;
    // Waits until an utterance after the first `from` ones contains text; false when none did.
    bool waitForSpeech(const QString& text, qsizetype from = 0, int milliseconds = 15000) const;
    // How many key events of that key (an X key name) Orca has been offered so far, presses
    // and releases.
    qsizetype keyEventsSeen(const QString& keyName) const;

private:
    QString log() const;

    const ScreenReaderDesktop& desktop_;
    QTemporaryDir home_;
    QProcess orca_;
};
