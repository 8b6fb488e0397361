#pragma once

#include "placerecord.h"

#include <QString>

#include <optional>

namespace places {

// The state folder's files, one per remembered text, named by the text's storage key. Every
// operation throws std::runtime_error with the reason when it cannot be done; a file that
// holds no record (damaged, foreign, larger than a record) is such a failure too. Only a
// regular file of the folder's owner is ever read or replaced as a record: a link, a named
// pipe, a device or a folder at a record's name is left alone, and neither followed nor
// waited on. The folder is used only when it is the user's and no link (see StateFolder).
class PlaceStore {
public:
    explicit PlaceStore(QString folder);

    const QString& folder() const { return folder_; }

    // The record stored under the key; nothing when none is.
    std::optional<PlaceRecord> recall(const QString& key) const;
    // Replaces the record under the key whole, or leaves the one before in place: written to
    // a new file beside it, flushed to the disk, renamed over it, and the rename flushed too.
    // The folder is made, readable by its owner alone, when missing.
    void store(const QString& key, const PlaceRecord& record) const;
    // Removes the record under the key, if there is one.
    void forget(const QString& key) const;
    // Removes the records last written longest ago until at most `kept` remain, counting the
    // one under `spared` whether or not it is stored yet: that one stays, and room is left for
    // it.
    void prune(int kept, const QString& spared = {}) const;

private:
    QString folder_;
};

} // namespace places
