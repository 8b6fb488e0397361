#include "application.h"

#include "messages/messages.h"
#include "qttranslations.h"
#include "spokenmessage.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace classlib {

namespace {

Application* currentApplication = nullptr;

// Qt reports a window system it cannot reach with a fatal message and then aborts. While
// Qt starts, its messages are held back: a fatal one becomes one plain line and a clean
// exit; otherwise they are passed on once Qt is up.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;
QtMessageHandler handlerBeforeStart = nullptr;

void holdStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        const QString reason =
            heldMessages.isEmpty() ? text.section(u'\n', 0, 0) : heldMessages.first().text;
        const QString line = messages::shown(messages::Id::WindowNotOpened).arg(reason);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    heldMessages.append({type, QByteArray(context.category), text});
}

void passOnHeldMessages()
{
    for (const HeldMessage& message : std::as_const(heldMessages)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        if (handlerBeforeStart)
            handlerBeforeStart(message.type, context, message.text);
        else
            qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
}

// Qt's application object, which hands every key event to the screen reader support before
// the application's event filters (a screen reader's bridge among them) see it.
class KeyOrderingApplication : public QApplication {
public:
    KeyOrderingApplication(int& argc, char** argv, ScreenReaderSupport* screenReader)
        : QApplication(argc, argv)
        , screenReader_(screenReader)
    {
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        const auto deliverAsQtDoes = [&] { return QApplication::notify(receiver, event); };
        if (!screenReader_ ||
            (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return deliverAsQtDoes();
        return screenReader_->routeKey(receiver, static_cast<QKeyEvent*>(event), deliverAsQtDoes);
    }

private:
    ScreenReaderSupport* screenReader_;
};

} // namespace

QtSession::QtSession(int& argc, char** argv, std::unique_ptr<ScreenReaderSupport> screenReader)
    : screenReader_(std::move(screenReader))
{
    for (int i = 0; i < argc; ++i)
        arguments_.append(QByteArray(argv[i]));
    handlerBeforeStart = qInstallMessageHandler(holdStartupMessage);
    qtApplication_ = std::make_unique<KeyOrderingApplication>(argc, argv, screenReader_.get());
    qInstallMessageHandler(handlerBeforeStart);
    passOnHeldMessages();
    installQtTranslations();
    if (screenReader_)
        screenReader_->prepare();
}

QtSession::~QtSession() = default;

Application::Application(QList<QByteArray> arguments)
    : arguments_(std::move(arguments))
{
    Q_ASSERT(!currentApplication);
    currentApplication = this;
}

Application::~Application()
{
    announcement_.reset();
    forms_.clear();
    currentApplication = nullptr;
}

Application* Application::instance()
{
    return currentApplication;
}

QString Application::title() const
{
    // The file itself, not the name it was called by: a link or `exec -a` renames nothing.
    return applicationTitle(QCoreApplication::applicationFilePath());
}

int Application::paramCount() const
{
    return int(arguments_.size()) - 1;
}

QByteArray Application::paramStr(int index) const
{
    return arguments_.value(index);
}

void Application::adopt(std::unique_ptr<Form> window)
{
    Form* form = window.get();
    forms_.push_back(std::move(window));
    if (!mainForm_)
        mainForm_ = form;
    runGuarded([form] {
        if (form->OnCreate)
            form->OnCreate(form);
    });
}

void Application::showMainForm()
{
    if (!mainForm_)
        return;
    mainForm_->show();
    // A screen reader speaks only for the active window; with no window manager to make it
    // active (a kiosk, a test's X server), nothing else would.
    mainForm_->activateWindow();
}

int Application::run()
{
    showMainForm();
    return QApplication::exec();
}

void Application::setMessageVoice(MessageVoice* voice)
{
    announcement_.reset(); // it may be the voice going
    messageVoice_ = voice;
}

void Application::announce(const QString& text)
{
    announcement_.reset();
    announcement_ = std::make_unique<SpokenMessage>(messageVoice_, text);
}

void Application::showMessage(const QString& text)
{
    if (!boxPresenter_)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    showBox(BoxPresenter::Kind::Message, text);
}

void Application::showException(const std::exception& error)
{
    showBox(BoxPresenter::Kind::Error, errorBoxText(QString::fromUtf8(error.what())));
}

void Application::showBox(BoxPresenter::Kind kind, const QString& text)
{
    announcement_.reset(); // the box is said in its place
    const SpokenMessage spoken(boxesReadByScreenReader() ? nullptr : messageVoice_, text);
    if (boxPresenter_) {
        boxPresenter_->showBox(kind, title(), text);
        return;
    }
    const QMessageBox::Icon icon =
        kind == BoxPresenter::Kind::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, title(), text, QMessageBox::Ok, boxOwner());
    box.exec();
}

// A desktop screen reader reads the boxes on the screen itself, and two voices at once would
// talk over each other. A front end's own boxes (lines on a text console, say) it cannot read,
// even while it runs on the same desktop.
bool Application::boxesReadByScreenReader() const
{
    return !boxPresenter_ && screenReader_ && screenReader_->screenReaderRunning();
}

QWidget* Application::boxOwner() const
{
    // A box owned by the window it interrupts hands the keyboard back to it when it closes.
    if (mainForm_ && mainForm_->isVisible())
        return mainForm_;
    return nullptr;
}

void Application::terminate()
{
    std::fflush(nullptr);
    std::quick_exit(EXIT_SUCCESS);
}

QString applicationTitle(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).fileName().section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

QString errorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

} // namespace classlib
