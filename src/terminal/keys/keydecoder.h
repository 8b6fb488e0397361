#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct TermKey;

namespace terminal {

class SequenceFilter;

// Turns what a terminal sends into the characters its keys type, as a window gets them from
// the keyboard: Enter (CR, or LF as some terminals send for the keypad's Enter) as CR, Esc,
// Space, letters, digits and signs, and the xterm keypad's own sequences as the characters on
// its keys. Keys that type no character (arrows, function keys, Ctrl or Alt with a key) give
// nothing. libtermkey does the decoding; an Esc is told from the start of a sequence by how
// long the next byte takes to come (waitMilliseconds). Whatever bytes come, however many and
// however cut into reads, all are taken: a sequence that never ends (a pasted character's
// bytes read as the start of one, say) is taken as the keys its bytes make once the decoder's
// buffer is full.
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

    // Takes bytes as they came and returns the characters of the keys they complete.
    QString decode(const QByteArray& bytes);
    // Whether the last bytes may begin a longer sequence: wait waitMilliseconds() for more,
    // then call decodeWaiting().
    bool waiting() const;
    int waitMilliseconds() const;
    // The waiting bytes taken as complete keys (a lone Esc, say).
    QString decodeWaiting();

private:
    QString pushAndDecode(const QByteArray& bytes);
    QString decodeAvailable();
    QString decodeForced();

    TermKey* termKey_;
    std::unique_ptr<SequenceFilter> filter_;
    bool waiting_ = false;
};

} // namespace terminal
