#pragma once

#include "classlib/textshape.h"
#include "text/codepage.h"
#include "text/textlines.h"

#include "documents/sentences/booklines.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace documents {
class Conversion;
}

namespace classlib {

// The lines of a text as a list model: one row per line, shown in the system's code page
// (see displayText). Rows are made on demand from the line index; nothing is kept or
// computed per line.
class LineListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit LineListModel(QObject* parent = nullptr);
    ~LineListModel() override;

    const text::TextLines& lines() const { return lines_; }
    const text::CodePage& codePage() const { return codePage_; }

    // Replaces the lines with those of text (see TextLines::setText); on failure the model
    // is empty and the exception propagates. Views see a model reset.
    void setText(QByteArray text);
    // The same with the lines of the file at path (see TextLines::readFile).
    void readFile(const QByteArray& path);
    // The same with a book's lines, a heading or a sentence to a line, converted from the
    // book open at `book` by the conversion program with `arguments`. Returns once the first
    // lines are in; the rest come in as rows added while the conversion goes on. Throws
    // documents::DocumentError when the book cannot be read at all.
    void readBook(posix::FileDescriptor book, const QStringList& arguments);
    void clear();

    // Whether more lines are still to come (a book's conversion goes on).
    bool growing() const;
    // Why the rest of a book could not be read, once its conversion has failed.
    const std::optional<QString>& cutShort() const { return cutShort_; }
    // Where paragraphs and chapters begin, a book's or a text file's (found once, on a worker
    // thread, as the text is loaded: this waits for it in the first moment after a very large
    // text was opened).
    const TextShape& textShape();
    // How the lines were cut from the file, when not as a text file's: a book's conversion,
    // its version and its arguments. Empty for a text file.
    const QByteArray& reading() const { return reading_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // Rows from firstAdded on came in at the end.
    void linesAdded(qint32 firstAdded);
    // No more lines will come: the book came whole, or its rest was lost (cutShort()).
    void linesEnded();

private:
    void addBookLines(const documents::BookLines& lines);
    void endBook(const std::optional<QString>& reason);
    void forgetBook();

    const text::CodePage& codePage_;
    text::TextLines lines_;
    QPointer<documents::Conversion> conversion_; // while a book's lines come in
    TextShape bookShape_;      // a book's paragraphs and chapters, as its lines came
    TextShapeIndex textShape_; // a text file's
    std::optional<QString> cutShort_;
    QByteArray reading_;
};

} // namespace classlib
