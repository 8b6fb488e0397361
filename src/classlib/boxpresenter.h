#pragma once

#include <QString>

namespace classlib {

// Where the application's message boxes are shown. Without one the application shows modal
// boxes on the screen; a front end without a screen shows them its own way. Either way the
// application reads each box aloud while it is open (see MessageVoice).
class BoxPresenter {
public:
    enum class Kind {
        Message, // a plain message, such as why the program ends
        Error,   // the default error handler's box, with a stop icon on the screen
    };

    // Shows the text and returns once the user has answered it, as a modal box does.
    virtual void showBox(Kind kind, const QString& title, const QString& text) = 0;

protected:
    BoxPresenter() = default;
    ~BoxPresenter() = default;
    BoxPresenter(const BoxPresenter&) = default;
    BoxPresenter& operator=(const BoxPresenter&) = default;
};

} // namespace classlib
