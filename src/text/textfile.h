#pragma once

#include "posix/filedescriptor.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>

namespace text {

class MappedText;

// The kernel tells a program that holds a file under a read lease that another program opens
// it for writing with SIGIO (fcntl(2), "Leases"), whose default action ends the program
// (signal(7)). Reading a regular file makes SIGIO harmless, where nothing else handles it; a
// program may do so from its start, so that a SIGIO from elsewhere never ends it either. The
// program asks for SIGIO for nothing else (no file of it is O_ASYNC).
void keepLeaseBreaksHarmless();

// Reads the whole file at path as bytes, up to its first NUL byte (a NUL ends a text, so
// nothing after it is read). Regular files, pipes and devices alike.
//
// Throws text::Error, with the system's reason where there is one, when the file is
// missing, is a folder, cannot be opened or read, does not fit in memory, or another
// program has it open for writing (before or during the read).
QByteArray readTextFile(const QByteArray& path);

// Called on the reading thread as a text comes in, with the bytes read so far, so that they
// can be worked on before the rest is in. They stay where they are until a call with an empty
// view, which says that they are about to move, or to go as the read fails: that call must not
// return while anything still reads them. Whatever it throws ends the read.
using TextArrival = std::function<void(QByteArrayView readSoFar)>;

// A text's bytes as loadTextFile holds them: in memory of the program's own, or the pages of
// a large file, mapped while they are moved into memory of the program's own (MappedText).
// They never move while this lives, and never change. A regular file's bytes come with a
// descriptor of the very file they were read from (open for reading, sharing its offset), so
// that what is learnt of the text later (its fingerprint, its lock) is learnt of that file,
// whatever its name has come to mean since.
class TextBytes {
public:
    TextBytes();
    explicit TextBytes(QByteArray bytes);
    explicit TextBytes(std::unique_ptr<MappedText> mapped);
    ~TextBytes();
    TextBytes(TextBytes&&) noexcept;
    TextBytes& operator=(TextBytes&&) noexcept;

    const char* data() const;
    qsizetype size() const;

    // The regular file the bytes were read from; none for a pipe or a device, or for bytes
    // that came from no file.
    const posix::FileDescriptor& file() const { return file_; }
    void keepFile(posix::FileDescriptor file) { file_ = std::move(file); }

private:
    QByteArray bytes_;
    std::unique_ptr<MappedText> mapped_;
    posix::FileDescriptor file_;
};

// How loadTextFile holds a file's text.
enum class FileHolding {
    // A large regular file on a local disk is mapped, so that its lines can be cut as soon as
    // the file's pages are in, then moved into memory of the program's own on a thread of its
    // own; any other file is read. A program that opens the file for writing before the move
    // is done waits until it is (MappedText).
    MappedUntilMoved,
    // Read into memory of the program's own, whatever the file: for a program that forks
    // processes which read the text, as they would find it half moved.
    Read,
};

// readTextFile, held as `holding` says, telling onArrival as the text comes in.
TextBytes loadTextFile(const QByteArray& path, const TextArrival& onArrival, FileHolding holding);

} // namespace text
