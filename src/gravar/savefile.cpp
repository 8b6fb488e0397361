/*
 * Creates a hidden file beside the target, gives it the target's mode and offers it through a
 * QFile, then syncs and renames it over the target on commit. Sharing the folder keeps the rename
 * within one file system, where it replaces the old file in one step. A non-empty temporary_ marks
 * a file the destructor must still remove.
 */
#include "savefile.h"

#include "filenames.h"
#include "text/error.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gravar {

namespace {

constexpr int NameAttempts = 100;

// ".saida.ogg.3f9a1c0d" beside "saida.ogg": hidden, and no part's name.
QByteArray temporaryName(const QByteArray& target)
{
    const QByteArray folder = filenames::folderOf(target);
    const QByteArray suffix = QByteArray::number(QRandomGenerator::global()->generate(), 16);
    return folder + "/." + filenames::nameOf(target) + '.' + suffix;
}

} // namespace

SaveFile::SaveFile(const QByteArray& name, const QByteArray& target)
    : name_(name)
    , target_(target)
{
    // O_EXCL refuses a name already in use, and only that is worth another random suffix.
    for (int attempt = 0; attempt < NameAttempts && !file_; ++attempt) {
        temporary_ = temporaryName(target_);
        // The mode a new file gets, as the user's umask makes it.
        file_.reset(::open(temporary_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file_ && errno != EEXIST)
            break;
    }
    if (!file_) {
        // Kept before later calls can change errno.
        const int error = errno;
        temporary_.clear();
        filenames::refuseOutput(name_, qt_error_string(error));
    }
    // With no file to replace, stat fails and the umask's mode stays. The mask drops the file
    // type: 0100640 gives 0640.
    struct stat replaced {};
    if (::stat(target_.constData(), &replaced) == 0 &&
        ::fchmod(file_.get(), replaced.st_mode & 07777) != 0)
        abandon(qt_error_string(errno));
    // The descriptor stays file_'s to close.
    if (!device_.open(file_.get(), QIODevice::ReadWrite | QIODevice::Unbuffered,
                      QFileDevice::DontCloseHandle))
        abandon(device_.errorString());
}

// A constructor that throws has no destructor run: the temporary file goes here.
void SaveFile::abandon(const QString& reason)
{
    ::unlink(temporary_.constData());
    filenames::refuseOutput(name_, reason);
}

SaveFile::~SaveFile()
{
    device_.close();
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
}

void SaveFile::commit()
{
    // Synced first, so that the name never passes to contents not yet on the disk.
    if (::fsync(file_.get()) != 0 || ::rename(temporary_.constData(), target_.constData()) != 0)
        throw text::Error(qt_error_string(errno));
    temporary_.clear();
}

} // namespace gravar
