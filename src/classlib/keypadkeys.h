#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace classlib {

// Delivers the keypad's command keys (digits, "+", "-", "*", "/" and Enter) to the program
// while Num Lock is on and a screen reader listens, on X11.
//
// Qt 6.4's accessibility bridge offers every key to the screen reader before the program
// sees it, with Shift, Caps Lock, Ctrl, Alt and Meta but never Num Lock
// (qtbase src/gui/accessible/linux/qspiapplicationadaptor.cpp). Orca, told that Num Lock
// is off, takes the keypad's "+" and Enter as its own "Say all" and "Where am I", and Qt
// then drops them, although Orca means to leave the keypad to the program while Num Lock
// is on. So these keys are taken from the X event stream before Qt turns them into key
// events, and posted to the focused widget as the very key events Qt would have made. With
// Num Lock off, or with no screen reader, they are left to Qt: the keypad is then the
// screen reader's, as its users expect.
class KeypadKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Installs the filter on the application when it runs on X11; elsewhere does nothing.
    static void install();

    ~KeypadKeys() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    explicit KeypadKeys(xcb_connection_t* connection);
    void readKeymap();
    void keyboardChanged();
    bool deliverKey(const void* keyEvent);

    xcb_connection_t* connection_;
    std::uint8_t firstXkbEvent_ = 0;
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> context_;
    std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap_;
    std::unique_ptr<xkb_state, void (*)(xkb_state*)> state_;
};

} // namespace classlib
