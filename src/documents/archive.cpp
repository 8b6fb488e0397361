/*
 * Reads entries out of a zip archive through libzip, by name. A name is first turned into an
 * index, which the reading then uses to query the entry's status and open it. The bytes come out
 * in chunks, and the limits are tested after each one, so an oversized entry is given up soon
 * after it passes a limit.
 */
#include "documents/archive.h"

#include "documents/block.h"

#include <QFile>

#include <memory>
#include <zip.h>

namespace documents {

namespace {

// A packed entry this small cannot hide a bomb worth the ratio's check.
constexpr qint64 RatioCheckedFrom = qint64(1) << 20;
constexpr qint64 ChunkBytes = 64 * 1024;

std::string zipErrorText(int code)
{
    // The text belongs to the error object, so it is copied into the string before zip_error_fini
    // releases it.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

[[noreturn]] void fail(const QString& what)
{
    throw DocumentError(what.toStdString());
}

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

Archive::Archive(const QByteArray& path)
{
    int code = 0;
    // Checked as it opens: an archive whose central directory does not add up is damaged.
    archive_ = zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive_)
        throw DocumentError("not a readable zip archive: " + zipErrorText(code));
}

Archive::~Archive()
{
    // Closes the archive without writing anything back.
    zip_discard(archive_);
}

QStringList Archive::names() const
{
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name = zip_get_name(archive_, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names.append(QString::fromUtf8(name));
    return names;
}

bool Archive::contains(const QString& name) const
{
    return indexOf(name) >= 0;
}

qint64 Archive::indexOf(const QString& name) const
{
    // Negative when no entry has the name; upper and lower case must match.
    return zip_name_locate(archive_, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
}

std::optional<QByteArray> Archive::readIfPresent(const QString& name)
{
    if (!contains(name))
        return std::nullopt;
    return read(name);
}

QByteArray Archive::read(const QString& name)
{
    const qint64 index = indexOf(name);
    if (index < 0)
        fail(QStringLiteral("no entry \"%1\" in the archive").arg(name));
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &status) != 0)
        fail(QStringLiteral("entry \"%1\" cannot be read").arg(name));
    // Thrown directly instead of through fail(), which cannot set protectedContent.
    if ((status.valid & ZIP_STAT_ENCRYPTION_METHOD) && status.encryption_method != ZIP_EM_NONE)
        throw DocumentError("entry \"" + name.toStdString() + "\" is encrypted", true);
    // An unknown packed size becomes 0, which the ratio check raises to 1; such an entry may then
    // unpack to 1 MiB at most.
    const qint64 packed = (status.valid & ZIP_STAT_COMP_SIZE) ? qint64(status.comp_size) : 0;
    const std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen_index(archive_, zip_uint64_t(index), 0));
    if (!entry)
        fail(QStringLiteral("entry \"%1\" cannot be opened: %2")
                 .arg(name, QString::fromUtf8(zip_strerror(archive_))));
    QByteArray bytes;
    for (;;) {
        const qsizetype start = bytes.size();
        bytes.resize(start + ChunkBytes);
        const zip_int64_t count = zip_fread(entry.get(), bytes.data() + start, ChunkBytes);
        if (count < 0)
            fail(QStringLiteral("entry \"%1\" is damaged: %2")
                     .arg(name, QString::fromUtf8(zip_file_strerror(entry.get()))));
        bytes.resize(start + qsizetype(count));
        // Adds up over the archive's whole life: an entry read twice counts twice.
        unpacked_ += count;
        if (bytes.size() > MostEntryBytes || unpacked_ > MostUnpackedBytes)
            fail(QStringLiteral("the archive unpacks to more than a book can hold"));
        // An entry packed into 10,000 bytes may unpack to 2,000,000; one packed into 1,000 may
        // still reach 1 MiB, since the ratio counts only beyond that.
        if (bytes.size() > RatioCheckedFrom && bytes.size() > MostRatio * qMax<qint64>(packed, 1))
            fail(QStringLiteral("entry \"%1\" unpacks to over %2 times its size")
                     .arg(name)
                     .arg(MostRatio));
        if (count == 0)
            return bytes;
    }
}

} // namespace documents
