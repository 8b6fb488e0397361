#include "classlib/keypadkeys.h"

#include "classlib/accessibility.h"
#include "classlib/text/error.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <optional>

namespace classlib {

namespace {

struct CommandKey {
    xkb_keysym_t keysym;
    Qt::Key key;
};

// The keypad's keys the reader is steered with, as Num Lock gives them, and the keys Qt
// makes of them (with Qt::KeypadModifier).
constexpr CommandKey KeypadCommandKeys[] = {
    {XKB_KEY_KP_0, Qt::Key_0},
    {XKB_KEY_KP_1, Qt::Key_1},
    {XKB_KEY_KP_2, Qt::Key_2},
    {XKB_KEY_KP_3, Qt::Key_3},
    {XKB_KEY_KP_4, Qt::Key_4},
    {XKB_KEY_KP_5, Qt::Key_5},
    {XKB_KEY_KP_6, Qt::Key_6},
    {XKB_KEY_KP_7, Qt::Key_7},
    {XKB_KEY_KP_8, Qt::Key_8},
    {XKB_KEY_KP_9, Qt::Key_9},
    {XKB_KEY_KP_Add, Qt::Key_Plus},
    {XKB_KEY_KP_Subtract, Qt::Key_Minus},
    {XKB_KEY_KP_Multiply, Qt::Key_Asterisk},
    {XKB_KEY_KP_Divide, Qt::Key_Slash},
    {XKB_KEY_KP_Enter, Qt::Key_Enter},
};

std::optional<Qt::Key> commandKeyFor(xkb_keysym_t keysym)
{
    for (const CommandKey& command : KeypadCommandKeys) {
        if (command.keysym == keysym)
            return command.key;
    }
    return std::nullopt;
}

// The modifiers Qt reads from a key event's state, with the usual X11 modifier map.
Qt::KeyboardModifiers modifiersOf(std::uint16_t state)
{
    Qt::KeyboardModifiers modifiers = Qt::KeypadModifier;
    if (state & XCB_MOD_MASK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (state & XCB_MOD_MASK_CONTROL)
        modifiers |= Qt::ControlModifier;
    if (state & XCB_MOD_MASK_1)
        modifiers |= Qt::AltModifier;
    if (state & XCB_MOD_MASK_4)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

// The start every XKB event shares, and the two that tell of a new keymap (xcb/xkb.h has
// them too, but cannot be compiled as C++: a member is named "explicit").
struct XkbEventStart {
    std::uint8_t responseType;
    std::uint8_t xkbType;
};
constexpr std::uint8_t XkbNewKeyboardNotify = 0;
constexpr std::uint8_t XkbMapNotify = 1;

// The layout group a core key event's state carries in its bits 13 and 14.
xkb_layout_index_t groupOf(std::uint16_t state)
{
    return (state >> 13) & 0x3;
}

} // namespace

void KeypadKeys::install()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return; // not on X11: no bridge takes keys this way
    try {
        auto* filter = new KeypadKeys(x11->connection());
        filter->setParent(qGuiApp);
        qGuiApp->installNativeEventFilter(filter);
    } catch (const std::exception& failure) {
        // The program works without it; only a screen reader may then take keypad keys.
        qCWarning(lcAccessibility).noquote()
            << "the keypad keys are left to Qt, a screen reader may take some:" << failure.what();
    }
}

KeypadKeys::KeypadKeys(xcb_connection_t* connection)
    : connection_(connection)
    , context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref)
    , keymap_(nullptr, xkb_keymap_unref)
    , state_(nullptr, xkb_state_unref)
{
    if (!context_)
        throw Error("no xkbcommon context");
    if (!xkb_x11_setup_xkb_extension(
            connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstXkbEvent_, nullptr))
        throw Error("the X server has no XKB extension");
    readKeymap();
}

KeypadKeys::~KeypadKeys()
{
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

void KeypadKeys::readKeymap()
{
    // Read whole before it replaces the keymap in use, which a failure leaves as it was.
    const std::int32_t keyboardDevice = xkb_x11_get_core_keyboard_device_id(connection_);
    if (keyboardDevice < 0)
        throw Error("no core keyboard");
    decltype(keymap_) keymap(xkb_x11_keymap_new_from_device(context_.get(), connection_,
                                                            keyboardDevice,
                                                            XKB_KEYMAP_COMPILE_NO_FLAGS),
                             xkb_keymap_unref);
    if (!keymap)
        throw Error("the keyboard's keymap cannot be read");
    decltype(state_) state(xkb_state_new(keymap.get()), xkb_state_unref);
    if (!state)
        throw Error("no keyboard state");
    keymap_ = std::move(keymap);
    state_ = std::move(state);
}

void KeypadKeys::keyboardChanged()
{
    // Called from Qt's reading of the X events, which no exception may cross.
    try {
        readKeymap();
    } catch (const std::exception& failure) {
        qCWarning(lcAccessibility).noquote()
            << "the keyboard changed and its new keymap cannot be read; the keypad keys keep the "
               "former one:"
            << failure.what();
    }
}

bool KeypadKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & ~0x80;
    if (type == firstXkbEvent_) {
        // Qt asks for these on the connection it shares with us: the keyboard changed.
        const auto xkbType = reinterpret_cast<const XkbEventStart*>(event)->xkbType;
        if (xkbType == XkbNewKeyboardNotify || xkbType == XkbMapNotify)
            keyboardChanged();
        return false;
    }
    if ((type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) || !QAccessible::isActive())
        return false;
    return deliverKey(event);
}

bool KeypadKeys::deliverKey(const void* keyEvent)
{
    // A key release has the same layout as a key press.
    const auto* key = static_cast<const xcb_key_press_event_t*>(keyEvent);
    xkb_state_update_mask(state_.get(), key->state & 0xff, 0, 0, 0, 0, groupOf(key->state));
    if (xkb_state_mod_name_is_active(state_.get(), XKB_MOD_NAME_NUM, XKB_STATE_MODS_EFFECTIVE) <= 0)
        return false;
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_.get(), key->detail);
    const std::optional<Qt::Key> command = commandKeyFor(keysym);
    QObject* target = QGuiApplication::focusObject();
    if (!command || !target)
        return false;
    char text[8] = {};
    xkb_state_key_get_utf8(state_.get(), key->detail, text, sizeof text);
    const bool press = (key->response_type & ~0x80) == XCB_KEY_PRESS;
    // Posted, as Qt posts what it makes of the window system's events: a handler that opens
    // a box runs from the event loop, not from inside Qt's reading of the X events. A posted
    // event is not spontaneous, and the bridge offers only spontaneous ones to the screen
    // reader.
    QCoreApplication::postEvent(target,
                                new QKeyEvent(press ? QEvent::KeyPress : QEvent::KeyRelease,
                                              *command, modifiersOf(key->state), key->detail,
                                              keysym, key->state, QString::fromUtf8(text)));
    return true;
}

} // namespace classlib
