#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace places {

// What is stored for one text: its fingerprint when it was read, and the line to come back to.
struct PlaceRecord {
    QByteArray fingerprint;
    qint64 line = 0;

    // Three lines of text: a first line naming the format and its version, the fingerprint in
    // hexadecimal, and the line's number from 0.
    QByteArray encoded() const;
    // The record the bytes hold; nothing when they are not one written by encoded() (a
    // damaged file, another program's, another version's).
    static std::optional<PlaceRecord> decoded(QByteArrayView bytes);
};

} // namespace places
