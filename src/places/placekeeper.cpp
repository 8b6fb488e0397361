#include "placekeeper.h"

#include "fingerprint.h"

#include "logging/categories.h"
#include "posix/interrupted.h"

#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace places {

namespace {

Q_LOGGING_CATEGORY(lcPlaces, logging::places)

// The text locked for this reading of it, through a descriptor of its own; none when another
// reading holds the lock. The lock (flock) belongs to the text's open file, which the list's
// descriptor shares: it is given up by LOCK_UN, not by closing this one (see ~PlaceKeeper).
// Where the file system cannot lock it (NFS and CIFS lock only files open for writing), the
// place is kept without the lock: two readings there may then overwrite each other's place.
posix::FileDescriptor lockText(const posix::FileDescriptor& text, bool& heldElsewhere)
{
    heldElsewhere = false;
    posix::FileDescriptor lock(::fcntl(text.get(), F_DUPFD_CLOEXEC, 0));
    if (!lock) {
        qCWarning(lcPlaces) << "the text cannot be locked:" << qt_error_string(errno);
        return {};
    }
    if (posix::retryOnInterrupt([&] { return ::flock(lock.get(), LOCK_EX | LOCK_NB); }) == 0)
        return lock;
    const int error = errno;
    heldElsewhere = error == EWOULDBLOCK;
    if (heldElsewhere)
        qCWarning(lcPlaces) << "another Lorvik reads this text: its place is kept by that one";
    else
        qCWarning(lcPlaces) << "the text cannot be locked:" << qt_error_string(error)
                            << "- its place is kept without the lock";
    return {};
}

} // namespace

// One text's record in the store, written on the keeper's thread.
class PlaceWriter : public QObject {
public:
    PlaceWriter(PlaceStore store, QString key, QByteArray fingerprint)
        : store_(std::move(store))
        , key_(std::move(key))
        , fingerprint_(std::move(fingerprint))
    {
    }

    // False when the place could not be written (the log says why).
    bool write(std::optional<qint64> line)
    {
        Q_ASSERT(QThread::currentThread() == thread());
        try {
            if (line)
                store_.store(key_, {fingerprint_, *line});
            else
                store_.forget(key_);
            return true;
        } catch (const std::exception& failure) {
            qCWarning(lcPlaces).noquote() << "the place is not remembered:" << failure.what();
            return false;
        }
    }

    void prune()
    {
        Q_ASSERT(QThread::currentThread() == thread());
        try {
            store_.prune(PlaceKeeper::MostRemembered, key_);
        } catch (const std::exception& failure) {
            qCWarning(lcPlaces).noquote() << "old places are not forgotten:" << failure.what();
        }
    }

private:
    PlaceStore store_;
    QString key_;
    QByteArray fingerprint_;
};

PlaceKeeper::PlaceKeeper(const posix::FileDescriptor& text, const QByteArray& textPath,
                         const Settings& settings, const QByteArray& reading)
{
    if (!settings.remembering)
        return;
    const PlaceStore store(settings.folder);
    const QString key = storageKeyOf(textPath, reading);
    QByteArray fingerprint;
    try {
        fingerprint = fingerprintOf(text);
    } catch (const std::exception& failure) {
        qCWarning(lcPlaces).noquote() << "the text's place is not remembered:" << failure.what();
        return;
    }
    try {
        if (const std::optional<PlaceRecord> record = store.recall(key)) {
            recalled_ = record->fingerprint == fingerprint
                            ? Recalled{Recalled::Kind::Line, record->line}
                            : Recalled{Recalled::Kind::Changed, 0};
        } else {
            stored_ = std::optional<qint64>();
        }
        if (recalled_.kind == Recalled::Kind::Line)
            stored_ = recalled_.line;
    } catch (const std::exception& failure) {
        qCWarning(lcPlaces).noquote() << "the remembered place is not read:" << failure.what();
    }
    bool heldElsewhere = false;
    textLock_ = lockText(text, heldElsewhere);
    if (heldElsewhere)
        return;
    writer_ = std::make_unique<PlaceWriter>(store, key, fingerprint);
    writer_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("places"));
    thread_.start();
    QMetaObject::invokeMethod(writer_.get(), [writer = writer_.get()] { writer->prune(); });
}

PlaceKeeper::~PlaceKeeper()
{
    // A thread told to quit drops the calls still queued for it: they are waited for first.
    if (writer_)
        QMetaObject::invokeMethod(
            writer_.get(), [] {}, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    if (textLock_)
        ::flock(textLock_.get(), LOCK_UN);
}

void PlaceKeeper::at(std::optional<qint64> line)
{
    if (!start_)
        start_ = line;
    current_ = line;
    leftStart_ = leftStart_ || line != *start_;
}

bool PlaceKeeper::changed()
{
    if (!writer_ || !leftStart_ || (stored_ && *stored_ == current_))
        return false;
    stored_ = current_;
    return true;
}

void PlaceKeeper::keep()
{
    if (changed())
        QMetaObject::invokeMethod(
            writer_.get(), [writer = writer_.get(), line = current_] { writer->write(line); });
}

void PlaceKeeper::keepNow()
{
    // Written even when keep() wrote it last, as that write may have failed (a full disk,
    // say) and this is the last chance; but once it is written, not again, though the
    // window's closing and the application's end both ask. Queued behind the writes before it, so
    // that none of them lands after it.
    if (!writer_ || !leftStart_ || (keptNow_ && *keptNow_ == current_))
        return;
    stored_ = current_;
    bool written = false;
    QMetaObject::invokeMethod(
        writer_.get(), [writer = writer_.get(), line = current_] { return writer->write(line); },
        Qt::BlockingQueuedConnection, &written);
    if (written)
        keptNow_ = current_;
}

} // namespace places
