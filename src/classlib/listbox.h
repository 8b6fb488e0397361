#pragma once

#include "definitions.h"
#include "linelistview.h"
#include "readercommand.h"
#include "text/textlines.h"
#include "textshape.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace classlib {

class LineListModel;

// A list of text lines on a window, built from its window definition. Its entries are the
// lines of a text file; every typed character goes first to OnKeyPress and then, unless the
// handler took it, to the list's own handling (type-ahead may move the selection).
class ListBox : public LineListView {
    Q_OBJECT

public:
    ListBox(QWidget* parent, const ListBoxDefinition& definition);
    ~ListBox() override;

    const text::TextLines& items() const;

    // Empties the list and fills it with the lines of the file at path. Throws a
    // std::exception with a clear text on any failure (the file cannot be opened or read,
    // another program holds it open for writing, too many lines, out of memory); the list
    // is then empty. The file's name becomes the list's name for screen readers.
    //
    // A book (EPUB, PDF, DOCX, ODT, HTML, FB2, known by its content; or a text file, with
    // LORVIK_LIVRO=1) is read as its headings and sentences, a line each: the first lines are
    // in when this returns, the rest come in as the book's conversion goes on (growing(),
    // linesAdded, linesEnded). Throws documents::DocumentError when the book cannot be read.
    void loadFromFile(const QByteArray& path);
    // Whether more of the book's lines are to come.
    bool growing() const;
    // Why the rest of a book could not be read, once that is known.
    const std::optional<QString>& cutShort() const;
    // Where paragraphs and chapters begin, a book's or a text file's (see
    // LineListModel::textShape).
    const TextShape& textShape();
    // The line the listener chose: the current line, which the arrows, the Page keys, Home,
    // End, a letter and a click move; none before any is current.
    std::optional<qint32> currentLine() const;
    // How the lines were cut from the file when not as a text file's (see
    // LineListModel::reading); empty for a text file.
    const QByteArray& reading() const;
    // The regular file the lines were loaded from, still open; none when it was a pipe or a
    // device, or before a file was loaded.
    const posix::FileDescriptor& loadedFile() const;

    // Called for each typed character, as the locale's 8-bit character, with the list as
    // sender. A handler that sets key to 0 takes the character: the list leaves it alone.
    // Whatever it throws goes to the default error handler.
    std::function<void(QObject* sender, char& key)> OnKeyPress;
    // Called for the reader's command keys, which type no character (see readerCommandOf), and
    // with ReadFromChosen for a double click on a line, once the click has made it current.
    // The list does nothing else with them: its own handling would move its current line with
    // Ctrl and the arrows. Whatever it throws goes to the default error handler.
    std::function<void(QObject* sender, ReaderCommand command)> OnCommand;

signals:
    // Lines from firstAdded on came in at the end of a book.
    void linesAdded(qint32 firstAdded);
    // No more of the book's lines will come.
    void linesEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void runCommand(ReaderCommand command);

    LineListModel* model_;
};

} // namespace classlib
