#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace testsupport {

// The environment with the edits made, in order: "NAME=value" sets a variable, "NAME" removes
// it.
inline QProcessEnvironment withEdits(QProcessEnvironment environment, const QStringList& edits)
{
    for (const QString& edit : edits) {
        const qsizetype equals = edit.indexOf(u'=');
        if (equals < 0)
            environment.remove(edit);
        else
            environment.insert(edit.left(equals), edit.mid(equals + 1));
    }
    return environment;
}

} // namespace testsupport
