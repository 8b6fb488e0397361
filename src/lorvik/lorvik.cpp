// Lorvik reads a text file aloud, one line at a time: lorvik nomeArq [velocidade]

#include "classlib/application.h"
#include "classlib/text/codepage.h"
#include "enginechoice.h"
#include "speech/directss_component.h"
#include "terminal/frontendchoice.h"
#include "terminal/terminalfrontend.h"
#include "usapi.h"

int main(int argc, char* argv[])
{
    // Where no window system can be reached, the program reads in the terminal it was started
    // from, with the same window on Qt's offscreen platform.
    terminal::offerTerminalFallback();
    const classlib::QtSession qt(argc, argv);
    // The code page is read from the locale Qt has just set, before espeak-ng sets the
    // character type for itself.
    classlib::CodePage::system();
    speech::registerDirectSS(chosenSpeechEngine(qEnvironmentVariable("LORVIK_SPEECH").trimmed()));
    classlib::Application application(qt.arguments());
    const auto terminalFrontEnd = terminal::startTerminalFrontEnd(application);
    application.createForm<TForm1>();
    return application.run();
}
