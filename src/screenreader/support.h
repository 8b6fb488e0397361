#pragma once

#include "classlib/screenreadersupport.h"

#include <memory>

namespace screenreader {

class KeypadKeys;

// The screen reader support a window program hands to its classlib::QtSession: the accessible
// list and boxes (prepareForScreenReaders), the keypad keys kept from the screen reader
// (KeypadKeys), and whether one runs (screenReaderRunning).
class Support : public classlib::ScreenReaderSupport {
public:
    Support();
    ~Support() override;

    void prepare() override;
    bool routeKey(QObject* receiver, QKeyEvent* key,
                  const std::function<bool()>& deliverAsQtDoes) override;
    bool screenReaderRunning() const override;

private:
    std::unique_ptr<KeypadKeys> keypadKeys_; // made with Qt's application object
};

} // namespace screenreader
