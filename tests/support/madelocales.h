#pragma once

// Locales of other character sets than the tests' own (pt_BR.ISO-8859-1, say), made for a test
// with localedef in a folder of its own, which LOCPATH names to the programs run in them.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class MadeLocales {
public:
    // Makes the locale `name` ("pt_BR.ISO-8859-1": its language and character set) unless it was
    // made already; false where the system has not the sources it is made from.
    bool make(const QString& name)
    {
        if (made_.contains(name))
            return true;
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::ForwardedChannels);
        localedef.start(
            QStringLiteral("localedef"),
            {"-i", name.section(u'.', 0, 0), "-f", name.section(u'.', 1), folder_.filePath(name)});
        if (!folder_.isValid() || !localedef.waitForFinished(60000) ||
            localedef.exitStatus() != QProcess::NormalExit || localedef.exitCode() != 0)
            return false;
        made_.append(name);
        return true;
    }

    QString path() const { return folder_.path(); }
    // A program's environment ("NAME=value") for running in the locale `name`, once made.
    QStringList environmentFor(const QString& name) const
    {
        return {"LOCPATH=" + folder_.path(), "LC_ALL=" + name};
    }

private:
    QTemporaryDir folder_;
    QStringList made_;
};

} // namespace testsupport
