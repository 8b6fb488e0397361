#include "programrun.h"

#include <QProcessEnvironment>
#include <QTest>

// The built program, or another copy of it (e.g. the installed /usr/bin/lorvik) named by
// LORVIK_PROGRAM, so that the same checks run against a package.
QString ProgramRun::programPath()
{
    return qEnvironmentVariable("LORVIK_PROGRAM", QStringLiteral(LORVIK_BINARY));
}

ProgramRun::ProgramRun(const QStringList& arguments, const QStringList& environment,
                       const QStringList& launcher, const QString& program)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("LD_PRELOAD", LORVIK_PROBE);
    for (const QString& assignment : environment) {
        const qsizetype equals = assignment.indexOf(u'=');
        if (equals < 0)
            variables.remove(assignment);
        else
            variables.insert(assignment.left(equals), assignment.mid(equals + 1));
    }
    process_.setProcessEnvironment(variables);
    const QStringList command =
        launcher + QStringList{program.isEmpty() ? programPath() : program} + arguments;
    process_.start(command.first(), command.mid(1));
    if (!process_.waitForStarted())
        qFatal("cannot start %s: %s", qPrintable(command.first()),
               qPrintable(process_.errorString()));
}

ProgramRun::~ProgramRun()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

void ProgramRun::type(const QString& keyName)
{
    process_.write(keyName.toUtf8() + '\n');
}

bool ProgramRun::waitForEnd(int milliseconds)
{
    const bool ended =
        process_.state() == QProcess::NotRunning || process_.waitForFinished(milliseconds);
    collect();
    return ended;
}

bool ProgramRun::waitForOutputLine(const QString& text, int milliseconds)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList lines = outputLines();
            return std::any_of(lines.cbegin(), lines.cend(),
                               [&](const QString& line) { return line.contains(text); });
        },
        milliseconds);
}

bool ProgramRun::waitForErrorLines(const QString& text, int count, int milliseconds)
{
    return QTest::qWaitFor(
        [&] {
            const QStringList lines = errorLines();
            return std::count_if(lines.cbegin(), lines.cend(),
                                 [&](const QString& line) { return line.contains(text); }) >= count;
        },
        milliseconds);
}

QStringList ProgramRun::outputLines()
{
    collect();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(output_).split(u'\n', Qt::SkipEmptyParts))
        lines << line.section(u' ', 1); // without the time
    return lines;
}

QStringList ProgramRun::errorLines()
{
    collect();
    return QString::fromUtf8(errors_).split(u'\n', Qt::SkipEmptyParts);
}

QStringList ProgramRun::errorLinesOf(const QString& category)
{
    const QString prefix = category + QStringLiteral(": ");
    QStringList messages;
    for (const QString& line : errorLines()) {
        if (line.startsWith(prefix))
            messages << line.mid(prefix.size());
    }
    return messages;
}

void ProgramRun::collect()
{
    output_ += process_.readAllStandardOutput();
    errors_ += process_.readAllStandardError();
}
