#pragma once

#include "terminal/keys/keydecoder.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace terminal {

// The keys typed on a terminal, read as they come in Qt's event loop and decoded into the
// keys they are.
class KeySource : public QObject {
    Q_OBJECT

public:
    // fd: the terminal, set for single keys (TerminalModes); term: its type; characters: how
    // it writes them.
    KeySource(int fd, const QByteArray& term, KeyDecoder::Characters characters,
              QObject* parent = nullptr);

signals:
    // The keys, in the order typed, all those one read brought: Enter as CR, Esc as 27.
    void typed(const terminal::TerminalKeys& keys);
    // The terminal is gone (hung up), or cannot be read any more.
    void ended();

private:
    void readAvailable();
    void takeWaiting();
    void emitTyped(const TerminalKeys& keys);

    int fd_;
    KeyDecoder decoder_;
    QSocketNotifier readable_;
    // Runs out when the bytes after an Esc did not come: it was the Esc key.
    QTimer escWait_;
};

} // namespace terminal
