// Loaded into the built reader with LD_PRELOAD by end-to-end tests and benchmarks, so that
// they drive the very program a user runs. It reports on standard output every window and
// message box that opens (answering boxes with OK, unless LORVIK_PROBE_BOXES=hold: then a
// box waits for a typed key, as for a user), and types the keys it reads from standard
// input, one name per line: space, return, enter, escape, plus, minus, asterisk, slash,
// period, comma (the keypad's decimal key as the two kinds of layout have it),
// 0..9 (the operators and digits as keypad keys), f1..f12, ctrl+up, ctrl+down, ctrl+pageup,
// ctrl+pagedown (keys that type no character), or any single character.
// Each report starts with the CLOCK_MONOTONIC time in nanoseconds. The line "list" is answered
// with "list <marked> <current> <selected> <top> <bottom>": of the reader's list, the row marked
// as being read, the current row, the selected rows ("2,5"; "-" for none), the first row in
// view and the last (at the view's bottom edge); -1 for none.
//
// With LORVIK_PROBE_TIMING=1 in the environment it also reports what benchmarks time:
// - "speech <message>" for each message of the reader's speech log (speechlog.h; enable it
//   with QT_LOGGING_RULES), at the moment it is logged; the message still goes on as before;
// - "handled <key> <nanoseconds> <nanoseconds>" after each typed key: how long the program
//   took to handle the key press, the list's own handling included; then how much of that
//   time the GUI thread ran (the rest it waited: for a lock, or for a processor);
// - "longest-stall <nanoseconds> <nanoseconds>" in answer to the line "longest-stall": the
//   longest time the GUI thread's event loop went without running a precise 1 ms timer since
//   the last such question (or since start-up), less the timer's interval; then how much of
//   that time the thread itself ran (the rest it waited: for a lock, or for a processor).

#include "speechlog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <utility>

namespace {

long long nanosecondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

long long monotonicNanoseconds()
{
    return nanosecondsOf(CLOCK_MONOTONIC);
}

void report(const QString& what)
{
    std::printf("%lld %s\n", monotonicNanoseconds(), what.toUtf8().constData());
    std::fflush(stdout);
}

bool timingWanted()
{
    static const bool wanted = qEnvironmentVariableIntValue("LORVIK_PROBE_TIMING") == 1;
    return wanted;
}

bool boxesHeld()
{
    static const bool held = qEnvironmentVariable("LORVIK_PROBE_BOXES") == QLatin1String("hold");
    return held;
}

// Copies the speech component's messages to the reports, then hands every message on.
QtMessageHandler handlerBeforeProbe = nullptr;

void copySpeechMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (context.category && std::strcmp(context.category, testsupport::speechCategory) == 0)
        report(QStringLiteral("speech ") + text);
    if (handlerBeforeProbe)
        handlerBeforeProbe(type, context, text);
    else
        qt_message_output(type, context, text);
}

// The longest time the event loop went without running a precise timer: while a handler
// runs, or the thread waits for anything but events, timers are late by that much.
class StallMeter : public QObject {
public:
    explicit StallMeter(QObject* parent)
        : QObject(parent)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(int(interval / 1'000'000));
        connect(&timer_, &QTimer::timeout, this, &StallMeter::tick);
        timer_.start();
    }

    struct Stall {
        long long nanoseconds = 0;
        long long running = 0; // of which the thread ran
    };

    // The longest stall since the last call, and starts a new measurement.
    Stall takeLongest()
    {
        tick();
        return std::exchange(longest_, Stall{});
    }

private:
    static constexpr long long interval = 1'000'000; // nanoseconds

    void tick()
    {
        const long long now = monotonicNanoseconds();
        const long long running = nanosecondsOf(CLOCK_THREAD_CPUTIME_ID);
        if (last_ != 0 && now - last_ - interval > longest_.nanoseconds)
            longest_ = {now - last_ - interval, running - lastRunning_};
        last_ = now;
        lastRunning_ = running;
    }

    QTimer timer_;
    long long last_ = 0;
    long long lastRunning_ = 0;
    Stall longest_;
};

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
        {"period", {Qt::Key_Period, Qt::KeypadModifier, "."}},
        {"comma", {Qt::Key_Comma, Qt::KeypadModifier, ","}},
    };
    if (named.contains(name))
        return named.value(name);
    static const QHash<QString, int> controlled{{"ctrl+up", Qt::Key_Up},
                                                {"ctrl+down", Qt::Key_Down},
                                                {"ctrl+pageup", Qt::Key_PageUp},
                                                {"ctrl+pagedown", Qt::Key_PageDown}};
    if (controlled.contains(name))
        return {controlled.value(name), Qt::ControlModifier, {}};
    bool numbered = false;
    const int function = name.startsWith(u'f') ? name.mid(1).toInt(&numbered) : 0;
    if (numbered && function >= 1 && function <= 12)
        return {Qt::Key_F1 + function - 1, Qt::NoModifier, {}};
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
        if (timingWanted())
            stallMeter_ = new StallMeter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (timingWanted() && !copyingSpeech_ && watched->isWidgetType())
            startCopyingSpeech();
        if (event->type() == QEvent::Show && watched->isWidgetType())
            reportShown(static_cast<QWidget*>(watched));
        return false;
    }

private:
    // The program puts its own message handler back once Qt has started, so the probe's
    // goes in at the first widget's first event: after that, before the first window.
    void startCopyingSpeech()
    {
        handlerBeforeProbe = qInstallMessageHandler(copySpeechMessages);
        copyingSpeech_ = true;
    }

    static void reportShown(QWidget* widget)
    {
        if (!widget->isWindow())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            report(QStringLiteral("box %1 %2|%3")
                       .arg(box->icon())
                       .arg(box->windowTitle(), box->text()));
            if (!boxesHeld())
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
            const QString command = pending_.left(end).trimmed();
            pending_.remove(0, end + 1);
            if (command == QLatin1String("list")) {
                reportList();
            } else if (command == QLatin1String("longest-stall") && stallMeter_) {
                const StallMeter::Stall stall = stallMeter_->takeLongest();
                report(QStringLiteral("longest-stall %1 %2")
                           .arg(stall.nanoseconds)
                           .arg(stall.running));
            } else
                type(command);
        }
    }

    static void reportList()
    {
        const QList<QWidget*> widgets = QApplication::allWidgets();
        const auto found = std::find_if(widgets.begin(), widgets.end(), [](QWidget* widget) {
            return qobject_cast<QAbstractItemView*>(widget) &&
                   widget->property("markedRow").isValid();
        });
        if (found == widgets.end()) {
            report(QStringLiteral("list none"));
            return;
        }
        const auto* view = static_cast<QAbstractItemView*>(*found);
        QStringList selected;
        for (const QModelIndex& row : view->selectionModel()->selectedRows())
            selected << QString::number(row.row());
        const int bottomEdge = view->viewport()->height() - 1;
        report(QStringLiteral("list %1 %2 %3 %4 %5")
                   .arg(view->property("markedRow").toInt())
                   .arg(view->currentIndex().row())
                   .arg(selected.isEmpty() ? QStringLiteral("-") : selected.join(u','))
                   .arg(view->indexAt(QPoint(1, 0)).row())
                   .arg(view->indexAt(QPoint(1, bottomEdge)).row()));
    }

    // Where a typed key goes: an open popup (a completion list, say: Qt gives it the keys
    // first), an open box, the focused widget, or, when no window is active (on the offscreen
    // platform after a box has closed, say), the widget that has the focus within the
    // program's window.
    static QWidget* keyTarget()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup->focusWidget() ? popup->focusWidget() : popup;
        QWidget* window = QApplication::activeModalWidget();
        if (window)
            return window->focusWidget() ? window->focusWidget() : window;
        if (QWidget* focused = QApplication::focusWidget())
            return focused;
        window = QApplication::activeWindow();
        if (!window) {
            for (QWidget* topLevel : QApplication::topLevelWidgets()) {
                if (topLevel->isVisible() && !qobject_cast<QMessageBox*>(topLevel))
                    window = topLevel;
            }
        }
        if (!window)
            return nullptr;
        return window->focusWidget() ? window->focusWidget() : window;
    }

    // A window manager makes a dialog the active window again when a popup of it (a list of
    // completions, say) closes; without one (on the offscreen platform) none is active, and a
    // dialog whose field has lost the focus acts on keys differently: the probe does it.
    static void activateOpenDialog()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && !QApplication::activeWindow() && !QApplication::activePopupWidget())
            QApplication::setActiveWindow(dialog);
    }

    static void type(const QString& name)
    {
        activateOpenDialog();
        const TypedKey typed = keyNamed(name);
        QWidget* target = keyTarget();
        if (!typed.key || !target) {
            report(QStringLiteral("unknown-key %1").arg(name));
            return;
        }
        report(QStringLiteral("key %1").arg(name));
        QKeyEvent press(QEvent::KeyPress, typed.key, typed.modifiers, typed.text);
        const long long pressed = monotonicNanoseconds();
        const long long ranBefore = nanosecondsOf(CLOCK_THREAD_CPUTIME_ID);
        QApplication::sendEvent(target, &press);
        const long long handled = monotonicNanoseconds();
        const long long ran = nanosecondsOf(CLOCK_THREAD_CPUTIME_ID) - ranBefore;
        if (timingWanted())
            report(QStringLiteral("handled %1 %2 %3").arg(name).arg(handled - pressed).arg(ran));
        QKeyEvent release(QEvent::KeyRelease, typed.key, typed.modifiers, typed.text);
        if (QWidget* stillThere = keyTarget())
            QApplication::sendEvent(stillThere, &release);
    }

    QSocketNotifier input_;
    QString pending_;
    bool copyingSpeech_ = false;
    StallMeter* stallMeter_ = nullptr;
};

void startProbe()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new Probe(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
