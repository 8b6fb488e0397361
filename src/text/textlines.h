#pragma once

#include "text/textfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace text {

class LineIndex;

// The lines of a text, held as the text's bytes once plus a small index of where its lines
// are: no object per line, 4 bytes of index per KiB of text. Any line is found by reading at
// most a KiB of the text before it; the line after the one a thread asked for last, or that
// one again, by reading only itself.
//
// A text may also grow: lines added after the last (a book, as its conversion goes on) are
// held as a part of their own, and no line ever moves or changes until the next setText(),
// readFile() or clear(). Const members may be used from several threads at once, also while
// the thread that owns the lines adds more.
class TextLines {
public:
    static constexpr qint32 MaxCount = std::numeric_limits<qint32>::max();

    // maxCount is the most lines the list takes; more gives "Unable to insert a line".
    explicit TextLines(qint32 maxCount = MaxCount);
    ~TextLines();
    TextLines(TextLines&&) noexcept;
    TextLines& operator=(TextLines&&) noexcept;

    // Replaces the lines with those of text. A line ends at CR LF, at a CR alone or at an
    // LF alone (LF CR is two line ends); an end of line at the very end adds no empty line;
    // a NUL byte ends the text. Throws ListError("Unable to insert a line") past maxCount;
    // the list is then empty.
    void setText(QByteArray text);
    // Replaces the lines with those of the file at path, as setText(readTextFile(path)) does,
    // but cuts the text into lines on a second thread while the rest of it is read, and holds
    // it as `holding` says. Throws what either throws; the list is then empty.
    void readFile(const QByteArray& path, FileHolding holding = FileHolding::MappedUntilMoved);
    void clear();
    // Adds the lines after the last, each as it is but for line ends and NULs in it, which
    // become blanks. Throws ListError("Unable to insert a line") past maxCount; nothing is
    // then added.
    void appendLines(const QList<QByteArray>& lines);

    // The regular file the lines were read from (see TextBytes::file()), or the one kept for
    // them; none for a pipe, a device or lines set from bytes.
    const posix::FileDescriptor& loadedFile() const;
    // Keeps the file the lines come from open, as loadedFile(), until the lines go.
    void keepFile(posix::FileDescriptor file);

    qint32 count() const;
    // The line's bytes without its end of line. Throws ListError("List index out of
    // bounds (<index>)") for an index outside 0..count()-1.
    QByteArrayView at(qint32 index) const;
    // How many bytes of the text there are from the line's start to the end, line ends
    // included: what is left to read from it. Costs as at() does. Throws as at() does.
    qint64 bytesFrom(qint32 index) const;

private:
    struct Part;
    struct PartTable;

    const Part& partOf(const PartTable& table, size_t used, qint32 index) const;
    void addPart(TextBytes text, std::unique_ptr<LineIndex> index);

    qint32 maxCount_;
    posix::FileDescriptor keptFile_;
    // The parts in order, each a text and its index, which never changes once added: owned
    // here, and found by readers on any thread through table_ without a lock (see PartTable).
    std::vector<std::unique_ptr<const Part>> parts_;
    std::vector<std::unique_ptr<PartTable>> tables_; // every table made, until the lines go
    std::atomic<const PartTable*> table_ = nullptr;
    std::atomic<qint32> count_ = 0;
};

} // namespace text
