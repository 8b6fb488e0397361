#include "documents/conversion/conversion.h"

#include "documents/block.h"
#include "logging/categories.h"
#include "posix/filedescriptor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>

#include <fcntl.h>
#include <unistd.h>

namespace documents {

namespace {

Q_LOGGING_CATEGORY(lcConversion, logging::documents)

// A book's page or chapter takes the conversion well under a second; a process that says
// nothing for this long has stalled.
constexpr int StallMilliseconds = 20000;
// What a conversion that has written its end may take to exit.
constexpr int ExitMilliseconds = 2000;

} // namespace

QString Conversion::installedProgram()
{
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../libexec/lorvik/lorvik-conversor");
}

Conversion::Conversion(QString program, QStringList arguments, posix::FileDescriptor book,
                       QObject* parent)
    : QObject(parent)
    , program_(std::move(program))
    , arguments_(std::move(arguments))
    , book_(std::move(book))
{
    stallTimer_.setSingleShot(true);
    stallTimer_.setInterval(StallMilliseconds);
    connect(&stallTimer_, &QTimer::timeout, this, &Conversion::stalled);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &Conversion::readOutput);
    connect(&process_, &QProcess::readyReadStandardError, this, &Conversion::logDiagnostics);
    connect(&process_, &QProcess::finished, this, &Conversion::processEnded);
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failWith(QStringLiteral("the conversion program cannot be started: %1")
                         .arg(process_.errorString()));
    });
}

Conversion::~Conversion()
{
    disconnect(&process_, nullptr, this, nullptr);
    // A conversion that has written the book's end is ending by itself: it is let end, not
    // killed in the middle of its own exit.
    if (stream_.state() == conversionstream::Decoder::State::Ended)
        process_.waitForFinished(ExitMilliseconds);
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

void Conversion::startAndWaitForFirstLines()
{
    // The book goes to the conversion as its standard input: the process reads the very file
    // that was opened, whatever bytes its name is made of, and needs no path at all.
    const int bookFd = book_.get();
    process_.setChildProcessModifier([bookFd] {
        // After the fork, before the program starts: only async-signal-safe calls here.
        // dup2 clears close-on-exec on the copy.
        ::dup2(bookFd, STDIN_FILENO);
    });
    process_.start(program_, arguments_);
    process_.waitForStarted();
    book_.close();
    stallTimer_.start();
    while (running() && linesIn_ == 0 && waitForOutput()) {
    }
    if (linesIn_ == 0)
        throwIfFailed();
}

void Conversion::waitUntilEnded()
{
    while (running() && waitForOutput()) {
    }
    throwIfFailed();
}

bool Conversion::waitForOutput()
{
    if (process_.state() == QProcess::NotRunning) {
        processEnded();
        return false;
    }
    if (process_.waitForReadyRead(StallMilliseconds))
        return true;
    if (process_.state() == QProcess::NotRunning)
        processEnded();
    else
        stalled();
    return false;
}

void Conversion::throwIfFailed() const
{
    if (stream_.state() == conversionstream::Decoder::State::Failed)
        throw DocumentError(stream_.failure().toStdString(), stream_.protectedContent());
}

void Conversion::readOutput()
{
    const BookLines lines = stream_.take(process_.readAllStandardOutput());
    stallTimer_.start();
    linesIn_ += int(lines.lines.size());
    if (!lines.lines.isEmpty())
        emit linesArrived(lines);
    switch (stream_.state()) {
    case conversionstream::Decoder::State::Reading:
        break;
    case conversionstream::Decoder::State::Ended:
        stallTimer_.stop();
        emit ended();
        break;
    case conversionstream::Decoder::State::Failed:
        stallTimer_.stop();
        process_.kill();
        qCWarning(lcConversion).noquote() << "the conversion failed:" << stream_.failure();
        emit failed(stream_.failure(), stream_.protectedContent());
        break;
    }
}

void Conversion::logDiagnostics()
{
    for (const QByteArray& line : process_.readAllStandardError().split('\n'))
        if (!line.isEmpty())
            qCInfo(lcConversion).noquote() << QString::fromUtf8(line);
}

void Conversion::processEnded()
{
    readOutput();
    logDiagnostics();
    if (!running())
        return;
    failWith(process_.exitStatus() == QProcess::CrashExit
                 ? QStringLiteral("the conversion ended by a fault")
                 : QStringLiteral("the conversion ended before the end of the book"));
}

void Conversion::stalled()
{
    failWith(QStringLiteral("the conversion stalled"));
}

void Conversion::failWith(const QString& reason)
{
    if (!running())
        return;
    stream_.take(conversionstream::encodedFailure(reason, false));
    readOutput();
}

} // namespace documents
