#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace classlib {

// A dialog that asks for a file to open. It is Qt's own rather than the desktop's, so that a
// screen reader reads it as it reads the window, and it needs no desktop portal. Its title and
// filters are the program's; Qt's own words in it are in the user's language where Qt's
// translations are loaded (installQtTranslations).
class OpenDialog {
public:
    QString title;
    // Name filters, such as "Arquivos de texto (*.txt)"; the first is in force at the start.
    QStringList filters;
    QString initialDir = documentsFolder();

    // Shows the dialog and waits for the user: the chosen file's path, or nothing when the
    // user cancelled.
    std::optional<QString> execute() const;

    // The user's documents folder, or the home folder where there is none.
    static QString documentsFolder();
};

} // namespace classlib
