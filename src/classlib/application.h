#pragma once

#include "boxpresenter.h"
#include "form.h"
#include "guard.h"
#include "messagevoice.h"
#include "screenreadersupport.h"

#include <QByteArray>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>
#include <vector>

class QApplication;

namespace classlib {

class SpokenMessage;

// Qt's application object for this run of a window program, the command line as it was
// given, and the screen reader support the program chose (nullptr for none). Where no window
// system can be reached it says so in one line on standard error and ends the process with
// exit code 1, where Qt would abort.
class QtSession {
public:
    QtSession(int& argc, char** argv, std::unique_ptr<ScreenReaderSupport> screenReader);
    ~QtSession();
    QtSession(const QtSession&) = delete;
    QtSession& operator=(const QtSession&) = delete;

    // The command line as the program was started, before Qt took out the options it knows.
    const QList<QByteArray>& arguments() const { return arguments_; }

    ScreenReaderSupport* screenReader() const { return screenReader_.get(); }

private:
    QList<QByteArray> arguments_;
    std::unique_ptr<QApplication> qtApplication_;
    // Goes before Qt's application object, which its objects live on.
    std::unique_ptr<ScreenReaderSupport> screenReader_;
};

// The application object: the command line, the title, the windows it creates and owns,
// the message loop, message boxes and the default error handler. One exists at a time.
class Application {
public:
    // arguments[0] is the program as it was called; the title comes from the executable file.
    explicit Application(QList<QByteArray> arguments);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* instance();

    // The title for the running executable (see applicationTitle).
    QString title() const;

    // The number of arguments after the program's name, and one of them (1-based;
    // an empty string past the end).
    int paramCount() const;
    QByteArray paramStr(int index) const;

    // Creates a window and runs its create handler; the first one becomes the main window.
    template <class Window> Window* createForm()
    {
        auto window = std::make_unique<Window>();
        Window* created = window.get();
        adopt(std::move(window));
        return created;
    }

    Form* mainForm() const { return mainForm_; }
    void showMainForm();
    // Shows the main window and runs the message loop until it closes; the exit code.
    int run();

    // Boxes are also read aloud by this voice while they are open, unless a screen reader
    // reads them (those on the screen, while one runs); nullptr for none. The voice must
    // outlive its use here or be unset.
    void setMessageVoice(MessageVoice* voice);
    MessageVoice* messageVoice() const { return messageVoice_; }

    // Boxes are shown by this presenter; nullptr (the default) for modal boxes on the screen.
    // The presenter must outlive its use here or be unset.
    void setBoxPresenter(BoxPresenter* presenter) { boxPresenter_ = presenter; }

    // Tells whether a screen reader reads the boxes on the screen; nullptr (the default) for
    // none. The support must outlive its use here or be unset.
    void setScreenReader(const ScreenReaderSupport* screenReader) { screenReader_ = screenReader; }

    // Whether the windows are on a screen the user sees: not while a text terminal stands in for
    // the screen (the windows then run unseen, on Qt's offscreen platform). True by default.
    void setShownOnScreen(bool shown) { shownOnScreen_ = shown; }
    bool shownOnScreen() const { return shownOnScreen_; }

    // A modal box with the text, one OK button and the title as caption. On the screen the
    // text also goes to standard error, for a user who started the program from a terminal.
    void showMessage(const QString& text);
    // Says a short message in the message voice without a box, for a key's answer that needs
    // no reply (why it did nothing, say); the next key silences it, as it silences a box's
    // reading. A screen reader has no box to read here, so the voice says it in any case.
    void announce(const QString& text);
    // The default error handler: the error's text in a modal box with a stop icon, one OK
    // button and the title as caption; the program then goes on.
    void showException(const std::exception& error);
    // Ends the process at once with exit code 0. What was registered with at_quick_exit runs
    // first (a front end gives back what it took, say); nothing else does.
    [[noreturn]] void terminate();

private:
    void adopt(std::unique_ptr<Form> window);
    void showBox(BoxPresenter::Kind kind, const QString& text);
    bool boxesReadByScreenReader() const;
    QWidget* boxOwner() const;

    QList<QByteArray> arguments_;
    std::vector<std::unique_ptr<Form>> forms_;
    QPointer<Form> mainForm_;
    MessageVoice* messageVoice_ = nullptr;
    std::unique_ptr<SpokenMessage> announcement_;
    BoxPresenter* boxPresenter_ = nullptr;
    const ScreenReaderSupport* screenReader_ = nullptr;
    bool shownOnScreen_ = true;
};

// The title of a program: its executable's file name without its folder, cut at its first
// dot, every letter after the first in lower case.
QString applicationTitle(const QString& executablePath);

// The text the default error handler shows: a full stop is added when the last character's
// code is above that of the full stop.
QString errorBoxText(const QString& message);

} // namespace classlib
