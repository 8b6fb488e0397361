#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// File names as the system takes them: bytes, whatever the locale makes of them, from the
// command line to the system calls.
namespace gravar::filenames {

// The folder part, "." when there is none; the name after the last '/'.
QByteArray folderOf(const QByteArray& path);
QByteArray nameOf(const QByteArray& path);
// The name without its last extension, and that extension ("livro.tar.ogg": "livro.tar",
// "ogg"); a name without a '.' is all base.
QByteArray baseOf(const QByteArray& path);
QByteArray extensionOf(const QByteArray& path);

// A heading as part of a file name: its letters and digits, each run of anything else one
// '-', at most 60 characters, in the locale's encoding ("O mar, de novo!": "O-mar-de-novo");
// a name that every file system takes and no shell needs quoted.
QByteArray safeName(const QString& heading);

// A name as a message shows it: read as the text's lines are (text::CodePage), so that a
// name in another code page still reads as words.
QString shown(const QByteArray& path);

// What a file is, whatever name it is reached by: a link and a hard link to it are the same.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file that writing to `path` would replace: through links (a link's target is written,
// the link stays), the name itself when nothing is there yet. Throws text::Error
// "Não foi possível gravar ..." with the reason when it is the text's file itself, a folder,
// not a regular file (a named pipe, a device), or a link that leads nowhere it can be read.
QByteArray writableTarget(const QByteArray& path, const FileIdentity& text,
                          const QByteArray& textPath);

[[noreturn]] void refuseOutput(const QByteArray& path, const QString& reason);

} // namespace gravar::filenames
