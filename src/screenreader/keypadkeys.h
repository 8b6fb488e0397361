#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace screenreader {

// Keeps the keypad's command keys (digits, "+", "-", "*", "/" and Enter) from the screen
// reader while Num Lock is on, the reader's keys that type no character (F1 to F9, Ctrl with
// the arrows and Page keys) always, and every key in the order it was typed, on any window
// system.
//
// Qt 6.4's accessibility bridge offers every key to the screen reader before the program sees
// it, with Shift, Caps Lock, Ctrl, Alt and Meta but never Num Lock
// (qtbase src/gui/accessible/linux/qspiapplicationadaptor.cpp). Orca, told that Num Lock is
// off, takes the keypad's "+" and Enter as its own "Say all" and "Where am I", and Qt then
// drops them, although Orca means to leave the keypad to the program while Num Lock is on. The
// bridge is an event filter on the application object, which sees the key events Qt makes of
// the window system's, on X11 and Wayland alike; the application object hands each of them
// here first (classlib::ScreenReaderSupport::routeKey). With Num Lock on and a screen reader
// listening, a keypad command key goes around the bridge to the window. With Num Lock off the
// keypad is the screen reader's, as its users expect.
//
// The bridge holds each key it offers until the screen reader answers (100 ms at most), then
// hands it on, or drops it when the screen reader took it. A keypad key typed meanwhile waits
// for the keys offered before it, so that keys arrive in the order typed; and it goes to the
// window that takes keys when it is handed on, so that a box opened meanwhile takes it.
class KeypadKeys : public QObject {
    Q_OBJECT

public:
    KeypadKeys();
    ~KeypadKeys() override;

    // A key event on its way to its receiver, which deliverAsQtDoes hands on. Returns what
    // the handling returned; a keypad key that waits counts as handled.
    bool route(QObject* receiver, QKeyEvent* key, const std::function<bool()>& deliverAsQtDoes);

private:
    using Clock = std::chrono::steady_clock;

    // What tells a key the bridge handed on (a copy of what it was offered) from another.
    struct Signature {
        QEvent::Type type;
        int key;
        quint32 scanCode;
        QString text;
        bool operator==(const Signature&) const = default;
    };
    struct Offered {
        Signature signature;
        Clock::time_point when;
    };
    struct Waiting {
        std::unique_ptr<QKeyEvent> key;
        QPointer<QWindow> window;
    };

    static Signature signatureOf(const QKeyEvent& key);
    bool offerToScreenReader(QKeyEvent* key, const std::function<bool()>& deliverAsQtDoes);
    void settle(const QKeyEvent& key);
    void deliverWaiting();
    void deliver(const Waiting& waiting);

    std::deque<Offered> offered_; // held by the bridge, as far as can be told
    std::deque<Waiting> waiting_; // keypad keys typed after them
    const QKeyEvent* offering_ = nullptr;
    bool offeringReachedWidget_ = false;
    QTimer settleTimer_; // for keys the screen reader took, which never come back
};

} // namespace screenreader
