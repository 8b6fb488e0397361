#include "classlib/opendialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace classlib {

std::optional<QString> OpenDialog::execute() const
{
    QFileDialog dialog(nullptr, title, initialDir);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    // A screen reader speaks only for the active window, and with no window manager to make
    // the dialog active (a kiosk, a test's X server) nothing else would.
    QMetaObject::invokeMethod(
        &dialog, [&dialog] { dialog.activateWindow(); }, Qt::QueuedConnection);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QString OpenDialog::documentsFolder()
{
    // Named even when it does not exist: $HOME/Documents, say, on a system in another language.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace classlib
