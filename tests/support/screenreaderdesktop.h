#pragma once

#include "accessibilitybus.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A desktop of the test's own for screen reader tests: an X server (Xvfb, no window
// manager) and a D-Bus session with the accessibility bus on it. Qt's accessibility bridge
// runs only on the xcb platform, so these tests cannot use the offscreen one. Programs get
// the bridge through QT_LINUX_ACCESSIBILITY_ALWAYS_ON rather than the desktop's IsEnabled,
// which a desktop would keep in the user's settings.
class ScreenReaderDesktop {
public:
    ScreenReaderDesktop();
    ~ScreenReaderDesktop();
    ScreenReaderDesktop(const ScreenReaderDesktop&) = delete;
    ScreenReaderDesktop& operator=(const ScreenReaderDesktop&) = delete;

    // Starts the X server and the buses; false when any did not come up.
    bool start();

    QString display() const { return display_; }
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

    // Types the keys (X key names: Down, KP_Add, Num_Lock...) on the X server, as a user
    // does, into whatever window has the keyboard; false when they could not be typed.
    bool type(const QStringList& keys);
    // The same, as fast as the X server takes them, as a quick typist or a key held does.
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
    QJsonObject runClient(const QStringList& arguments);
    bool typeWith(const QString& command, const QStringList& keys);

    QProcess xServer_;
    AccessibilityBus bus_;
    QString display_;
};
