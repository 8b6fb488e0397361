#pragma once

#include "classlib/text/textlines.h"
#include "definitions.h"
#include "linelistview.h"

#include <QByteArray>

#include <functional>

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

    const TextLines& items() const;

    // Empties the list and fills it with the lines of the file at path. Throws a
    // std::exception with a clear text on any failure (the file cannot be opened or read,
    // another program holds it open for writing, too many lines, out of memory); the list
    // is then empty. The file's name becomes the list's name for screen readers.
    void loadFromFile(const QByteArray& path);
    // The regular file the lines were loaded from, still open; none when it was a pipe or a
    // device, or before a file was loaded.
    const posix::FileDescriptor& loadedFile() const;

    // Called for each typed character, as the locale's 8-bit character, with the list as
    // sender. A handler that sets key to 0 takes the character: the list leaves it alone.
    // Whatever it throws goes to the default error handler.
    std::function<void(QObject* sender, char& key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    LineListModel* model_;
};

} // namespace classlib
