#pragma once

#include "accessibilitybus.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A desktop of the test's own for screen reader tests: a window system and a D-Bus session with
// the accessibility bus on it. The window system is an X server (Xvfb, no window manager), or,
// with LORVIK_TEST_DESKTOP=wayland in the environment, a headless Wayland compositor (sway)
// with a keyboard of the test's own (lorvik-test-keyboard); programs then run on Qt's wayland
// platform. Orca 43 reads and sets its modifier keys on an X display even on Wayland (where
// the desktop gives it XWayland), so a Wayland desktop has an X server too, for the screen
// reader and the clients, never for the programs. Qt's accessibility bridge runs on the xcb and
// wayland platforms, not on the offscreen one. Programs get the bridge through
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON rather than the desktop's IsEnabled, which a desktop would keep
// in the user's settings.
class ScreenReaderDesktop {
public:
    enum class WindowSystem { X11, Wayland };

    // On the window system LORVIK_TEST_DESKTOP names ("x11", the default, or "wayland").
    ScreenReaderDesktop();
    ~ScreenReaderDesktop();
    ScreenReaderDesktop(const ScreenReaderDesktop&) = delete;
    ScreenReaderDesktop& operator=(const ScreenReaderDesktop&) = delete;

    // Starts the window system and the buses; false, with the reason logged, when any did
    // not come up.
    bool start();

    WindowSystem windowSystem() const { return windowSystem_; }
    AccessibilityBus& bus() { return bus_; }

    // "NAME=value" settings for a program (see ProgramRun) on this desktop, with the bridge.
    QStringList programEnvironment() const;
    // The environment of a screen reader or a client on this desktop.
    QProcessEnvironment clientEnvironment() const;

    // Asks through libatspi what a screen reader asks (tests/support/atspiclient.py
    // APP describe); an empty object, with the reason in the test's log, when it failed.
    QJsonObject describe(const QString& application);
    // Asks the list's child count, its current line's name and its description `times` times
    // each (atspiclient.py APP ask): the median time of each, in microseconds.
    QJsonObject askTimes(const QString& application, int times);

    // Types the keys (X key names: Down, KP_Add, Num_Lock...) on the window system, as a user
    // does, into whatever window has the keyboard; false when they could not be typed.
    bool type(const QStringList& keys);
    // The same, as fast as the window system takes them, as a quick typist or a key held does.
    bool typeAtOnce(const QStringList& keys);

    // Listens for the application's focus and selection events, types the keys (X key
    // names) once listening, and listens for the given time after them. Null, with the reason
    // logged, when the client did not start listening: nothing it could hear would count.
    class Listening {
    public:
        // Waits for the end; the events heard, one JSON object each. Nothing, with the reason
        // logged, when the client failed.
        std::optional<QList<QJsonObject>> events();
        QProcess process;
    };
    std::unique_ptr<Listening> listen(const QString& application, double seconds,
                                      const QStringList& keys = {});

private:
    bool startX11();
    bool startWayland();
    QJsonObject runClient(const QStringList& arguments);
    bool typeWith(const QString& command, const QStringList& keys);

    WindowSystem windowSystem_;
    QProcess xServer_;
    // Wayland: the compositor, its runtime folder (where its socket is) and the keyboard.
    QProcess compositor_;
    QTemporaryDir runtime_;
    QProcess keyboard_;
    QTemporaryDir programRuntime_; // the programs' own, where Qt looks for one on Wayland
    AccessibilityBus bus_;
    QString display_;        // the X server's
    QString waylandDisplay_; // the compositor's socket, a full path
};
