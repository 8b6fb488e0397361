/*
 * Joins the keypad key routing, the accessibility setup and the screen reader query behind one
 * object; until prepare() has run, keys go straight to Qt's own delivery.
 */
#include "screenreader/support.h"

#include "screenreader/accessibility.h"
#include "screenreader/keypadkeys.h"
#include "screenreader/status.h"

namespace screenreader {

Support::Support() = default;

Support::~Support() = default;

void Support::prepare()
{
    keypadKeys_ = std::make_unique<KeypadKeys>();
    prepareForScreenReaders();
}

bool Support::routeKey(QObject* receiver, QKeyEvent* key,
                       const std::function<bool()>& deliverAsQtDoes)
{
    if (!keypadKeys_)
        return deliverAsQtDoes();
    return keypadKeys_->route(receiver, key, deliverAsQtDoes);
}

bool Support::screenReaderRunning() const
{
    // The qualified name reaches the free function; unqualified, this method would call itself.
    return screenreader::screenReaderRunning();
}

} // namespace screenreader
