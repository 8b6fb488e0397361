#pragma once

#include <QKeyEvent>
#include <QObject>

#include <functional>

namespace classlib {

// What the class library asks of the screen reader support (the screenreader library), which
// a program hands to its QtSession. The class library depends on this and nothing more of it;
// without one a program works as it does without a screen reader.
class ScreenReaderSupport {
public:
    virtual ~ScreenReaderSupport() = default;

    // Called once, as soon as Qt's application object exists.
    virtual void prepare() = 0;

    // Every key event on its way to its receiver comes here before the application's event
    // filters see it; deliverAsQtDoes hands it on. Returns what the handling returned.
    virtual bool routeKey(QObject* receiver, QKeyEvent* key,
                          const std::function<bool()>& deliverAsQtDoes) = 0;

    // Whether a screen reader runs on the desktop, and so reads the boxes on the screen.
    virtual bool screenReaderRunning() const = 0;
};

} // namespace classlib
