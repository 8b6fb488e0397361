/*
 * Puts test content into one temporary folder, stopping the program with qFatal on failure.
 */
#include "textfiles.h"

#include <QFile>

TextFiles::TextFiles()
{
    if (!directory_.isValid())
        qFatal("cannot make a temporary folder: %s", qPrintable(directory_.errorString()));
}

QString TextFiles::write(const QByteArray& content, const QString& name)
{
    // Counts named files too, so an unnamed file written after one named file is 2.txt.
    ++written_;
    QFile file(pathOf(name.isEmpty() ? QStringLiteral("%1.txt").arg(written_) : name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size() || !file.flush())
        qFatal("cannot write %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
    return file.fileName();
}
