// Loaded into the built reader with LD_PRELOAD by end-to-end tests and benchmarks, so that
// they drive the very program a user runs. It reports on standard output every window and
// message box that opens (answering boxes with OK), and types the keys it reads from
// standard input, one name per line: space, return, enter, escape, plus, minus, asterisk,
// slash, 0..9 (the operators and digits as keypad keys), or any single character.
// Each report starts with the CLOCK_MONOTONIC time in nanoseconds.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

void report(const QString& what)
{
    std::printf("%lld %s\n", monotonicNanoseconds(), what.toUtf8().constData());
    std::fflush(stdout);
}

struct TypedKey {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

TypedKey keyNamed(const QString& name)
{
    static const QHash<QString, TypedKey> named{
        {"space", {Qt::Key_Space, Qt::NoModifier, " "}},
        {"return", {Qt::Key_Return, Qt::NoModifier, "\r"}},
        {"enter", {Qt::Key_Enter, Qt::KeypadModifier, "\r"}},
        {"escape", {Qt::Key_Escape, Qt::NoModifier, "\x1b"}},
        {"plus", {Qt::Key_Plus, Qt::KeypadModifier, "+"}},
        {"minus", {Qt::Key_Minus, Qt::KeypadModifier, "-"}},
        {"asterisk", {Qt::Key_Asterisk, Qt::KeypadModifier, "*"}},
        {"slash", {Qt::Key_Slash, Qt::KeypadModifier, "/"}},
    };
    if (named.contains(name))
        return named.value(name);
    if (name.size() == 1 && name.front().isDigit())
        return {Qt::Key_0 + name.front().digitValue(), Qt::KeypadModifier, name};
    if (name.size() == 1)
        return {QKeySequence(name)[0].key(), Qt::NoModifier, name};
    return {};
}

class Probe : public QObject {
public:
    explicit Probe(QObject* parent)
        : QObject(parent)
        , input_(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&input_, &QSocketNotifier::activated, this, &Probe::readCommand);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            reportShown(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void reportShown(QWidget* widget)
    {
        if (!widget->isWindow())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            report(QStringLiteral("box %1 %2|%3").arg(box->icon()).arg(box->windowTitle(), box->text()));
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
            return;
        }
        report(QStringLiteral("window %1").arg(widget->windowTitle()));
    }

    void readCommand()
    {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input_.setEnabled(false);
            return;
        }
        pending_ += QString::fromUtf8(buffer, got);
        qsizetype end;
        while ((end = pending_.indexOf(u'\n')) >= 0) {
            type(pending_.left(end).trimmed());
            pending_.remove(0, end + 1);
        }
    }

    static void type(const QString& name)
    {
        const TypedKey typed = keyNamed(name);
        QWidget* target = QApplication::focusWidget();
        if (!target && QApplication::activeWindow())
            target = QApplication::activeWindow();
        if (!typed.key || !target) {
            report(QStringLiteral("unknown-key %1").arg(name));
            return;
        }
        report(QStringLiteral("key %1").arg(name));
        QKeyEvent press(QEvent::KeyPress, typed.key, typed.modifiers, typed.text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, typed.key, typed.modifiers, typed.text);
        if (QApplication::focusWidget())
            QApplication::sendEvent(QApplication::focusWidget(), &release);
    }

    QSocketNotifier input_;
    QString pending_;
};

void startProbe()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new Probe(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
