#include "terminalrun.h"

#include "environmentedits.h"
#include "posix/interrupted.h"
#include "speechlog.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// What the child processes need, made before fork(): after it only async-signal-safe calls
// may run, the test having threads of its own.
struct Exec {
    // Owns the bytes that argv and envp point into, so it must live until execve().
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    std::vector<char*> envp;

    Exec(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        storage.push_back(QFile::encodeName(program));
        for (const QString& argument : arguments)
            storage.push_back(argument.toLocal8Bit());
        // Taken before the environment is added: a program with two arguments gives 3, so entries
        // 0 to 2 go to argv and the rest to envp.
        const qsizetype argumentCount = qsizetype(storage.size());
        for (const QString& name : env.keys())
            storage.push_back((name + u'=' + env.value(name)).toLocal8Bit());
        for (qsizetype i = 0; i < qsizetype(storage.size()); ++i)
            (i < argumentCount ? argv : envp).push_back(storage[size_t(i)].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
    }
};

void writeAll(int fd, const void* data, size_t size)
{
    // A write may take only part of the data: if 4 bytes of 10 go, the next turn offers the other
    // 6. An error ends the loop without being reported.
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = posix::retryOnInterrupt([&] { return ::write(fd, bytes, size); });
        if (written <= 0)
            return;
        bytes += written;
        size -= size_t(written);
    }
}

// The program's process: its own process group, the terminal's foreground one.
[[noreturn]] void runProgram(int slave, int errors, const Exec& exec)
{
    // runShell() makes the same call for this process. Whichever runs first, the group exists
    // before either goes on to rely on it.
    setpgid(0, 0);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTTOU);
    sigprocmask(SIG_BLOCK, &mask, nullptr); // a background group may not take the terminal
    tcsetpgrp(slave, getpid());
    struct sigaction byDefault {};
    // Signals ignored by whoever started the test would stay ignored across execve(), and Ctrl-C
    // or Ctrl-Z might then do nothing.
    byDefault.sa_handler = SIG_DFL;
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGHUP, SIGTERM, SIGPIPE})
        sigaction(signal, &byDefault, nullptr);
    // The signal mask also survives execve(), so it is emptied, SIGTTOU included.
    sigemptyset(&mask);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    const rlimit noCore{0, 0}; // a crash the test causes leaves no core file
    setrlimit(RLIMIT_CORE, &noCore);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    // Returns only when it fails. The test then sees exit code 127, as from a shell, and _exit()
    // skips the exit handlers copied from the test.
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    _exit(127);
}

// The stand-in shell: leads the terminal's session, runs the program as its foreground job,
// reports the program's pid and, when it ends, its wait status.
[[noreturn]] void runShell(int slave, int errors, int reports, const Exec& exec)
{
    // A new session has no controlling terminal, and only its leader can take one with TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    const pid_t program = fork();
    if (program == 0)
        runProgram(slave, errors, exec);
    setpgid(program, program);
    writeAll(reports, &program, sizeof program);
    int status = 0;
    // Without WUNTRACED this returns for an end, not for a stop, which is why isStopped() looks in
    // /proc instead.
    posix::retryOnInterrupt([&] { return waitpid(program, &status, 0); });
    writeAll(reports, &status, sizeof status);
    _exit(0);
}

} // namespace

TerminalRun::TerminalRun(const QString& program, const QStringList& arguments,
                         const QStringList& environment, Errors errorsGo)
{
    const winsize size{24, 80, 0, 0};
    int masterEnd = -1;
    int slaveEnd = -1;
    if (openpty(&masterEnd, &slaveEnd, nullptr, nullptr, &size) != 0)
        qFatal("cannot open a pseudo-terminal");
    master_.reset(masterEnd);
    slave_.reset(slaveEnd);
    slaveName_ = QString::fromLocal8Bit(ttyname(slave_.get()));
    // Needs slaveName_, and must come before the fork, while the program cannot yet have changed
    // anything.
    settingsAtStart_ = settings();
    fcntl(master_.get(), F_SETFD, FD_CLOEXEC);
    fcntl(slave_.get(), F_SETFD, FD_CLOEXEC); // dup2 makes the program's own copies
    // Lets screen() read until nothing is left and return, rather than block for more output.
    fcntl(master_.get(), F_SETFL, fcntl(master_.get(), F_GETFL) | O_NONBLOCK);
    const QByteArray errorFile = QFile::encodeName(directory_.filePath("stderr"));
    posix::FileDescriptor errors(posix::retryOnInterrupt([&] {
        return ::open(errorFile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }));
    int pipeEnds[2];
    if (!errors || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        qFatal("cannot set up the program's output");
    reports_.reset(pipeEnds[0]);
    posix::FileDescriptor reportsWritten(pipeEnds[1]);
    const Exec exec(program, arguments,
                    testsupport::withEdits(QProcessEnvironment::systemEnvironment(), environment));

    shell_ = fork();
    if (shell_ == 0)
        runShell(slave_.get(), errorsGo == Errors::ToTerminal ? slave_.get() : errors.get(),
                 reportsWritten.get(), exec);
    errors.close();
    reportsWritten.close(); // the shell's copy alone, so that its end ends the pipe
    // Still a blocking read, so pid_ is known once the constructor returns. The pipe turns
    // non-blocking only afterwards, for readReports().
    if (posix::retryOnInterrupt([&] { return ::read(reports_.get(), &pid_, sizeof pid_); }) !=
        sizeof pid_)
        qFatal("the program did not start");
    fcntl(reports_.get(), F_SETFL, fcntl(reports_.get(), F_GETFL) | O_NONBLOCK);
}

TerminalRun::~TerminalRun()
{
    // A status already sent means the pid has been reaped and could belong to another process, so
    // the kill is only for a program with no status yet.
    readReports();
    if (!status_)
        ::kill(pid_, SIGKILL);
    int status;
    // The program's end lets the shell's own waitpid() return and the shell exit; this reaps it.
    waitpid(shell_, &status, 0);
}

void TerminalRun::type(const QByteArray& bytes)
{
    writeAll(master_.get(), bytes.constData(), size_t(bytes.size()));
}

QString TerminalRun::screen()
{
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(master_.get(), buffer, sizeof buffer)) > 0)
        output_.append(buffer, got);
    // All the output is decoded anew each time, so a character split between two reads still comes
    // out whole.
    return QString::fromLocal8Bit(output_).remove(u'\r');
}

bool TerminalRun::waitForScreen(const QString& text, int milliseconds)
{
    return QTest::qWaitFor([&] { return screen().contains(text); }, milliseconds);
}

QString TerminalRun::settings() const
{
    QProcess stty;
    stty.start("stty", {"-F", slaveName_, "-g"});
    if (!stty.waitForFinished() || stty.exitCode() != 0)
        qFatal("stty cannot read %s", qPrintable(slaveName_));
    return QString::fromLocal8Bit(stty.readAllStandardOutput()).trimmed();
}

QStringList TerminalRun::errorLines() const
{
    QFile file(directory_.filePath("stderr"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList TerminalRun::errorLinesOf(const QString& category) const
{
    return testsupport::messagesOf(errorLines(), category);
}

bool TerminalRun::waitForErrorLines(const QString& text, int count, int milliseconds)
{
    // The whole log is counted at each poll, so count is a total since the start, not a number of
    // new lines.
    return QTest::qWaitFor(
        [&] { return testsupport::countContaining(errorLines(), text) >= count; }, milliseconds);
}

bool TerminalRun::isStopped() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The state follows the command's name in parentheses.
    const QByteArray line = stat.readAll();
    // The name may itself hold a parenthesis, hence the last one: in "42 (a)b) T 1" it is at 7,
    // and the state two further on, at 9.
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && line.mid(nameEnd + 2, 1) == "T";
}

bool TerminalRun::waitUntilStopped(int milliseconds)
{
    return QTest::qWaitFor([&] { return isStopped(); }, milliseconds);
}

bool TerminalRun::waitForEnd(int milliseconds)
{
    return QTest::qWaitFor(
        [&] {
            readReports();
            return status_.has_value();
        },
        milliseconds);
}

std::optional<int> TerminalRun::exitCode() const
{
    if (!status_ || !WIFEXITED(*status_))
        return std::nullopt;
    return WEXITSTATUS(*status_);
}

std::optional<int> TerminalRun::killedBySignal() const
{
    if (!status_ || !WIFSIGNALED(*status_))
        return std::nullopt;
    return WTERMSIG(*status_);
}

void TerminalRun::readReports()
{
    int status;
    // An empty pipe gives -1 and a closed one 0, so status_ is set only by a whole status, and
    // only once.
    if (!status_ && ::read(reports_.get(), &status, sizeof status) == sizeof status)
        status_ = status;
}
