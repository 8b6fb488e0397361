#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct TermKey;

namespace terminal {

class SequenceFilter;

// A key typed on a terminal, as a window's keyboard reports it: Qt's key, its modifiers and
// the characters it types (none for a function key or Ctrl with an arrow).
struct TerminalKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool operator==(const TerminalKey&) const = default;
};
using TerminalKeys = QList<TerminalKey>;

// The characters the keys type, in order.
QString textOf(const TerminalKeys& keys);

// Turns what a terminal sends into its keys, as a window gets them from the keyboard: Enter
// (CR, or LF as some terminals send for the keypad's Enter) as CR, Esc, Space, letters, digits
// and signs, and the xterm keypad's own sequences as the characters on its keys; the function
// keys F1 to F12, and Ctrl with Up, Down, Page Up or Page Down (the reader's commands, which type
// no character), as the keys they are, in every terminal's sequences libtermkey knows (xterm,
// tmux, the Linux console, which has no Ctrl with an arrow). Other keys that type no character
// (the arrows alone, Ctrl or Alt with a letter) give nothing. libtermkey does the decoding; an Esc
// is told from the start of a sequence by how long the next byte takes to come (waitMilliseconds).
// Whatever bytes come, however many and however cut into reads, all are taken: a sequence that
// never ends (a pasted character's bytes read as the start of one, say) is taken as the keys its
// bytes make once the decoder's buffer is full.
class KeyDecoder {
public:
    // How the terminal writes the characters typed on it: as UTF-8, or one byte each.
    enum class Characters { Utf8, SingleBytes };

    // term: the terminal's type (TERM), for its sequences. Throws std::runtime_error when
    // libtermkey cannot start.
    KeyDecoder(const QByteArray& term, Characters characters);
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    // Takes bytes as they came and returns the keys they complete.
    TerminalKeys decode(const QByteArray& bytes);
    // Whether the last bytes may begin a longer sequence: wait waitMilliseconds() for more,
    // then call decodeWaiting().
    bool waiting() const;
    int waitMilliseconds() const;
    // The waiting bytes taken as complete keys (a lone Esc, say).
    TerminalKeys decodeWaiting();

private:
    TerminalKeys pushAndDecode(const QByteArray& bytes);
    TerminalKeys decodeAvailable();
    TerminalKeys decodeForced();

    TermKey* termKey_;
    std::unique_ptr<SequenceFilter> filter_;
    bool waiting_ = false;
};

} // namespace terminal
