// Lorvik reads a text file aloud, one line at a time: lorvik nomeArq [velocidade]

#include "classlib/application.h"
#include "classlib/endingsignals.h"
#include "enginechoice.h"
#include "filechoice.h"
#include "messages/information.h"
#include "screenreader/support.h"
#include "speech/directss_component.h"
#include "terminal/frontendchoice.h"
#include "terminal/terminalfrontend.h"
#include "text/codepage.h"
#include "text/textfile.h"
#include "usapi.h"

#include <csignal>
#include <cstdlib>
#include <memory>

int main(int argc, char* argv[])
{
    // Asked at a prompt, with or without a display: nothing of Qt's is needed.
    if (argc > 1) {
        if (const auto answer = messages::informationAsked(messages::Program::Reader, argv[1])) {
            std::fputs(answer->toLocal8Bit().constData(), stdout);
            return EXIT_SUCCESS;
        }
    }
    // A write that cannot be done (to standard error read by a program that has ended, to a
    // file past the size limit) fails and is reported where it is made; it does not end the
    // reading.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Nor does another program's opening the text for writing (SIGIO), whatever is read.
    text::keepLeaseBreaksHarmless();
    // Where no window system can be reached, the program reads in the terminal it was started
    // from, with the same window on Qt's offscreen platform.
    terminal::offerTerminalFallback();
    // The voice takes as long to start as Qt and the window: it starts first.
    speech::EngineFactory speechEngine =
        chosenSpeechEngine(qEnvironmentVariable("LORVIK_SPEECH").trimmed());
    const classlib::QtSession qt(argc, argv, std::make_unique<screenreader::Support>());
    // The code page is read from the locale Qt has just set; then the character type becomes
    // the program's own (espeak-ng's, UTF-8).
    text::CodePage::system();
    setProgramCharacterType();
    speech::registerDirectSS(std::move(speechEngine));
    // Opened from the desktop's menu, the listener chooses the file; cancelling ends Lorvik.
    const std::optional<QList<QByteArray>> arguments = withChosenFile(qt.arguments());
    if (!arguments)
        return EXIT_SUCCESS;
    classlib::Application application(*arguments);
    application.setScreenReader(qt.screenReader());
    const auto terminalFrontEnd = terminal::startTerminalFrontEnd(application);
    // Reading in the terminal, its front end closes the window on the ending signals itself.
    const auto endingSignals =
        terminalFrontEnd ? nullptr : classlib::closeWindowOnEndingSignals(application);
    application.createForm<TForm1>();
    return application.run();
}
