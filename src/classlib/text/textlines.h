#pragma once

#include "classlib/text/textfile.h"

#include <QByteArray>
#include <QByteArrayView>

#include <limits>
#include <memory>
#include <vector>

namespace classlib {

// The lines of a text, held as the text's bytes once plus a small index of where its lines
// are: no object per line, 4 bytes of index per KiB of text. Any line is found by reading at
// most a KiB of the text before it; the line after the one a thread asked for last, or that
// one again, by reading only itself.
//
// The content never changes between setText() calls, so const members may be used from
// several threads at once.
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

    // The regular file the lines were read from (see TextBytes::file()); none for a pipe, a
    // device or lines set from bytes.
    const posix::FileDescriptor& loadedFile() const { return text_.file(); }

    qint32 count() const;
    // The line's bytes without its end of line. Throws ListError("List index out of
    // bounds (<index>)") for an index outside 0..count()-1.
    QByteArrayView at(qint32 index) const;

private:
    struct Index;
    qint32 maxCount_;
    TextBytes text_;
    std::unique_ptr<Index> index_;
};

} // namespace classlib
