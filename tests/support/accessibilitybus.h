#pragma once

#include <QProcess>
#include <QString>

// A D-Bus session of the test's own with the desktop's accessibility bus launcher on it, as a
// desktop session has: programs given its address see the accessibility status it keeps. The
// launcher's settings live in memory only, so nothing reaches the user's own settings.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Starts the session bus and the launcher; false when either did not come up. With an X
    // display, the launcher and the registry it starts work on it (the registry reads the
    // keyboard there for screen readers).
    bool start(const QString& display = {});
    // The value for DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return address_; }

    // Sets the desktop's "a screen reader is running" status; false when it could not.
    bool setScreenReaderEnabled(bool enabled);

private:
    QProcess sessionBus_;
    QProcess launcher_;
    QString address_;
};
