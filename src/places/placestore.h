#pragma once

#include "placerecord.h"

#include <QString>

#include <optional>

namespace places {

// The state folder's files, one per remembered text, named by the text's storage key. Every
// operation throws std::runtime_error with the reason when it cannot be done; a file that
// holds no record (damaged, foreign) is such a failure too.
class PlaceStore {
public:
    explicit PlaceStore(QString folder);

    const QString& folder() const { return folder_; }

    // The record stored under the key; nothing when none is.
    std::optional<PlaceRecord> recall(const QString& key) const;
    // Replaces the record under the key whole, or leaves the one before in place: written to
    // a file beside it, flushed to the disk, renamed over it, and the rename flushed too. The
    // folder is made, readable by its owner alone, when missing.
    void store(const QString& key, const PlaceRecord& record) const;
    // Removes the record under the key, if there is one.
    void forget(const QString& key) const;
    // Removes the records last written longest ago until at most `kept` remain.
    void prune(int kept) const;

private:
    QString pathOf(const QString& key) const;
    void makeFolder() const;
    void flushFolder() const;

    QString folder_;
};

} // namespace places
