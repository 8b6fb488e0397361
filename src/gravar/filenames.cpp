/*
 * Splits paths at their last slash and dot, turns headings into name parts, and settles which file
 * an output path really stands for. writableTarget follows links one at a time through linkTarget,
 * which resolves relative targets with folderOf, until it meets a missing name or something that
 * is no link. Each refusal goes through refuseOutput, which throws text::Error, so a path that
 * comes back has passed every check.
 */
#include "filenames.h"

#include "messages/messages.h"
#include "text/codepage.h"
#include "text/error.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace gravar::filenames {

namespace {

// As the system's own path resolution gives up (path_resolution(7)).
constexpr int MostLinksFollowed = 40;

QByteArray linkTarget(const QByteArray& link)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        refuseOutput(link, qt_error_string(errno));
    // readlink writes no ending zero: the length it returns is the only mark of where the target
    // ends.
    target.truncate(qsizetype(length));
    if (target.startsWith('/'))
        return target;
    // A relative target counts from the link's own folder, not the working one: "/a/x.ogg"
    // pointing to "../b.ogg" gives "/a/../b.ogg".
    return folderOf(link) + '/' + target;
}

} // namespace

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray& path)
{
    // Without a slash lastIndexOf gives -1, so the copy starts at 0 and the whole path is the
    // name.
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray baseOf(const QByteArray& path)
{
    const QByteArray name = nameOf(path);
    // Searched in the name alone, so that a dot in a folder ("v1.2/livro") is not taken for an
    // extension.
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

QByteArray extensionOf(const QByteArray& path)
{
    const QByteArray name = nameOf(path);
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QByteArray() : name.mid(dot + 1);
}

QByteArray safeName(const QString& heading)
{
    constexpr qsizetype MostCharacters = 60;
    QString safe;
    for (const QChar character : heading) {
        if (safe.size() >= MostCharacters)
            break;
        if (character.isLetterOrNumber())
            safe += character;
        else if (!safe.isEmpty() && !safe.endsWith(u'-'))
            safe += u'-';
    }
    // A separator added for trailing punctuation, or just before the limit, is dropped. A heading
    // without letters or digits gives an empty name.
    while (safe.endsWith(u'-'))
        safe.chop(1);
    return QFile::encodeName(safe);
}

QString shown(const QByteArray& path)
{
    return text::CodePage::system().toUnicode(path);
}

void refuseOutput(const QByteArray& path, const QString& reason)
{
    throw text::Error(messages::shown(messages::Id::OutputNotWritable).arg(shown(path), reason));
}

QByteArray writableTarget(const QByteArray& path, const FileIdentity& text,
                          const QByteArray& textPath)
{
    QByteArray target = path;
    for (int followed = 0;; ++followed) {
        struct stat status {};
        // lstat describes the link itself; stat would follow it without telling the name to
        // return.
        if (::lstat(target.constData(), &status) != 0) {
            if (errno == ENOENT)
                return target; // a new file; whether its folder takes it is seen on opening
            refuseOutput(path, qt_error_string(errno));
        }
        if (S_ISLNK(status.st_mode)) {
            // Links that point at each other end here, at the forty-first link.
            if (followed == MostLinksFollowed)
                refuseOutput(path, qt_error_string(ELOOP));
            target = linkTarget(target);
            continue;
        }
        if (FileIdentity{status.st_dev, status.st_ino} == text)
            refuseOutput(path, messages::shown(messages::Id::OutputIsTheText).arg(shown(textPath)));
        if (S_ISDIR(status.st_mode))
            refuseOutput(path, qt_error_string(EISDIR));
        if (!S_ISREG(status.st_mode))
            refuseOutput(path, messages::shown(messages::Id::OutputNotRegular));
        return target;
    }
}

} // namespace gravar::filenames
