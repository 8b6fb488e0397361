#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Text files a test writes for the code under test to read, in a temporary folder of its own
// that goes away with this object.
class TextFiles {
public:
    TextFiles();

    // Writes the content to a new file and returns its path; a name is made up when none is
    // given. Ends the test program when the file cannot be written.
    QString write(const QByteArray& content, const QString& name = {});

    // The folder, and the path a file of that name would have in it.
    QString folder() const { return directory_.path(); }
    QString pathOf(const QString& name) const { return directory_.filePath(name); }

private:
    QTemporaryDir directory_;
    int written_ = 0;
};
