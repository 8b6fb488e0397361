#pragma once

#include "placestore.h"
#include "settings.h"

#include "posix/filedescriptor.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <optional>

namespace places {

class PlaceWriter;

// What was remembered of a text when it was opened.
struct Recalled {
    enum class Kind {
        Nothing, // no place stored (or remembering is off, or the record was unreadable)
        Changed, // a place stored for another content at the same path
        Line,    // the line to come back to
    };
    Kind kind = Kind::Nothing;
    qint64 line = 0;
};

// Keeps one text's place for the reader: what was remembered when it opened, and the place as
// the reading moves, written on a thread of its own so that a slow or failing disk never holds
// up the reading. Nothing it does throws: a failure is a warning in the log and the reading
// goes on without that write. Places are lines; nothing (std::nullopt) is the end of the text,
// where its place is forgotten. While it lives it holds the text's lock (flock on the text
// itself): a second reading of the same text, in another Lorvik, recalls the place but leaves
// the writing to the first, so that the two do not overwrite each other's place by turns.
// Where the file system cannot lock (NFS and CIFS, for a file open only for reading), each
// reading keeps its place without the lock.
class PlaceKeeper {
public:
    // The most records kept; the oldest written go first, on the writing thread.
    static constexpr int MostRemembered = 3000;

    // Reads what is remembered for the text, here: its fingerprint (a few sampled blocks) and
    // one small record. The text is the file its lines were read from, still open (none for a
    // pipe or a device, which have no place): its fingerprint and its lock are taken of that
    // file, whatever has taken its name since. The path is the one the user gave, byte for
    // byte; the place is stored under its storage key.
    // `reading` says how the text was cut into lines, as storageKeyOf() takes it.
    PlaceKeeper(const posix::FileDescriptor& text, const QByteArray& textPath,
                const Settings& settings, const QByteArray& reading = {});
    // Waits for the writes queued.
    ~PlaceKeeper();
    PlaceKeeper(const PlaceKeeper&) = delete;
    PlaceKeeper& operator=(const PlaceKeeper&) = delete;

    const Recalled& recalled() const { return recalled_; }

    // The reading is here now: noted, not written. The first place noted is where the reading
    // started: the place stored stays as it is until the reading leaves it, so that opening a
    // text and closing it again at once loses nothing.
    void at(std::optional<qint64> line);
    // Writes the place noted last on the writing thread, when it differs from the one stored.
    void keep();
    // Writes the place noted last before this returns, even when keep() wrote it before (that
    // write may have failed), but once only: as the program ends.
    void keepNow();

private:
    bool changed();

    Recalled recalled_;
    posix::FileDescriptor textLock_;             // the text, locked by this reading
    std::optional<std::optional<qint64>> start_; // none until the first place is noted
    bool leftStart_ = false;
    std::optional<qint64> current_;
    // The place stored, as far as this run knows: what it recalled, then what it wrote.
    std::optional<std::optional<qint64>> stored_;
    // The place the last keepNow() wrote: the program's ways of ending may each ask for it.
    std::optional<std::optional<qint64>> keptNow_;
    QThread thread_;
    std::unique_ptr<PlaceWriter> writer_; // null while remembering is off for this text
};

} // namespace places
