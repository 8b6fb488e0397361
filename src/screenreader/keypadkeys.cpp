#include "screenreader/keypadkeys.h"

#include "classlib/readercommand.h"
#include "screenreader/accessibility.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>

namespace screenreader {

namespace {

using namespace std::chrono_literals;

// The bridge hands on a key the screen reader has not answered within 100 ms; a key it
// offered longer ago than this was taken by the screen reader (or is on its way back,
// posted, and the margin covers a busy event loop).
constexpr auto ScreenReaderAnswerTime = 250ms;

// Num Lock's bit in the key event's native modifiers, on X11 (the key event's state) and on
// Wayland (the keymap's modifiers): the second modifier, which every standard keymap gives
// Num Lock.
constexpr quint32 NumLockModifier = 0x10;

// The keypad's symbols in the keymap (XKB's KP_Space to KP_Equal), which Qt gives as the
// key event's native virtual key on X11 and on Wayland.
constexpr quint32 FirstKeypadSymbol = 0xff80;
constexpr quint32 LastKeypadSymbol = 0xffbd;

// A key of the keypad. Qt 6.4 marks one with Qt::KeypadModifier on X11 but not on Wayland,
// where its symbol tells.
bool isFromKeypad(const QKeyEvent& key)
{
    return (key.modifiers() & Qt::KeypadModifier) || (key.nativeVirtualKey() >= FirstKeypadSymbol &&
                                                      key.nativeVirtualKey() <= LastKeypadSymbol);
}

// The keypad's keys the reader is steered with, as Qt makes them with Num Lock on.
bool isKeypadCommandKey(const QKeyEvent& key)
{
    if (!isFromKeypad(key) || !(key.nativeModifiers() & NumLockModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_0:
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
    case Qt::Key_5:
    case Qt::Key_6:
    case Qt::Key_7:
    case Qt::Key_8:
    case Qt::Key_9:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Asterisk:
    case Qt::Key_Slash:
    case Qt::Key_Period: // the decimal key, as most layouts have it
    case Qt::Key_Comma:  // the decimal key, where the decimal sign is a comma
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

// The reader's keys that type no character (function keys, Ctrl with the arrows and Page keys),
// with Num Lock on or off. The screen reader binds none of them in a list, but would echo
// them ("F5") over the reading.
bool isReaderCommandKey(const QKeyEvent& key)
{
    return classlib::readerCommandOf(key.key(), key.modifiers()).has_value();
}

std::unique_ptr<QKeyEvent> copyOf(const QKeyEvent& key)
{
    return std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                       key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                       key.isAutoRepeat(), key.count());
}

} // namespace

KeypadKeys::KeypadKeys()
{
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, &KeypadKeys::deliverWaiting);
}

KeypadKeys::~KeypadKeys() = default;

bool KeypadKeys::route(QObject* receiver, QKeyEvent* key,
                       const std::function<bool()>& deliverAsQtDoes)
{
    // A window hands its key on to its focused widget, as the same event.
    if (!receiver->isWindowType()) {
        if (key == offering_)
            offeringReachedWidget_ = true;
        return deliverAsQtDoes();
    }
    if (!key->spontaneous()) {
        // A key the bridge held and hands on now, or a keypad key of ours.
        const bool handled = deliverAsQtDoes();
        settle(*key);
        deliverWaiting();
        return handled;
    }
    if (!QAccessible::isActive())
        return deliverAsQtDoes();
    if (!isKeypadCommandKey(*key) && !isReaderCommandKey(*key))
        return offerToScreenReader(key, deliverAsQtDoes);
    waiting_.push_back({copyOf(*key), qobject_cast<QWindow*>(receiver)});
    deliverWaiting();
    return true;
}

// The bridge either hands the key on at once, to the window's widget, or holds it.
bool KeypadKeys::offerToScreenReader(QKeyEvent* key, const std::function<bool()>& deliverAsQtDoes)
{
    offering_ = key;
    offeringReachedWidget_ = false;
    const bool handled = deliverAsQtDoes();
    offering_ = nullptr;
    if (!offeringReachedWidget_)
        offered_.push_back({signatureOf(*key), Clock::now()});
    return handled;
}

KeypadKeys::Signature KeypadKeys::signatureOf(const QKeyEvent& key)
{
    return {key.type(), key.key(), key.nativeScanCode(), key.text()};
}

// The bridge hands keys on in the order it was offered them: the oldest one like it.
void KeypadKeys::settle(const QKeyEvent& key)
{
    const Signature signature = signatureOf(key);
    const auto found = std::find_if(offered_.begin(), offered_.end(), [&](const Offered& offered) {
        return offered.signature == signature;
    });
    if (found != offered_.end())
        offered_.erase(found);
}

void KeypadKeys::deliverWaiting()
{
    const Clock::time_point now = Clock::now();
    while (!offered_.empty() && now - offered_.front().when >= ScreenReaderAnswerTime)
        offered_.pop_front();
    while (offered_.empty() && !waiting_.empty()) {
        const Waiting waiting = std::move(waiting_.front());
        waiting_.pop_front();
        deliver(waiting);
    }
    if (!waiting_.empty() && !offered_.empty()) {
        qCDebug(lcAccessibility) << waiting_.size() << "keypad keys wait for" << offered_.size()
                                 << "keys with the screen reader";
        settleTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(
            offered_.front().when + ScreenReaderAnswerTime - now));
    }
}

// To the window that takes keys now: a box that opened since the key was typed takes it.
void KeypadKeys::deliver(const Waiting& waiting)
{
    QWindow* window = QGuiApplication::focusWindow();
    if (!window)
        window = waiting.window;
    if (!window)
        return;
    // Not spontaneous: the bridge offers only what the window system sent.
    const std::unique_ptr<QKeyEvent> key = copyOf(*waiting.key);
    QCoreApplication::sendEvent(window, key.get());
}

} // namespace screenreader
