#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct zip;

namespace documents {

// A zip archive (EPUB, DOCX, ODT) read an entry at a time, within bounds that no book comes near
// and that keep a zip bomb from exhausting the memory: an entry unpacks to at most
// MostEntryBytes, the whole archive to at most MostUnpackedBytes, and an entry of more than
// a megabyte to at most MostRatio times its packed size. The sizes are counted as the bytes come
// out, never taken from the archive's own word for them. Every failure throws DocumentError.
class Archive {
public:
    static constexpr qint64 MostEntryBytes = qint64(64) << 20;
    static constexpr qint64 MostUnpackedBytes = qint64(512) << 20;
    static constexpr qint64 MostRatio = 200;

    explicit Archive(const QByteArray& path);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The entries' names, as stored (folders end with '/').
    QStringList names() const;
    bool contains(const QString& name) const;
    // The entry's bytes; throws when it is missing, damaged, encrypted or over the bounds.
    QByteArray read(const QString& name);
    // The same, or nothing when there is no such entry.
    std::optional<QByteArray> readIfPresent(const QString& name);

private:
    qint64 indexOf(const QString& name) const;

    zip* archive_ = nullptr;
    qint64 unpacked_ = 0;
};

} // namespace documents
