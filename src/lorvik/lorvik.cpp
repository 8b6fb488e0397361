// Lorvik reads a text file aloud, one line at a time: lorvik nomeArq [velocidade]

#include "classlib/application.h"
#include "classlib/text/codepage.h"
#include "engines/espeak/engineparts.h"
#include "engines/espeak/espeakengine.h"
#include "speech/directss_component.h"
#include "terminal/frontendchoice.h"
#include "terminal/terminalfrontend.h"
#include "usapi.h"

#include <memory>

int main(int argc, char* argv[])
{
    // Where no window system can be reached, the program reads in the terminal it was started
    // from, with the same window on Qt's offscreen platform.
    terminal::offerTerminalFallback();
    const classlib::QtSession qt(argc, argv);
    // The code page is read from the locale Qt has just set, before espeak-ng sets the
    // character type for itself.
    classlib::CodePage::system();
    // The voice and the sound server take longer to start than the window: they start now,
    // and the speech component made with the window speaks with them.
    auto speechParts = std::make_shared<engines::espeak::PartsStart>();
    speech::registerDirectSS([speechParts] {
        return std::make_unique<engines::espeak::EspeakEngine>(speechParts->take());
    });
    classlib::Application application(qt.arguments());
    const auto terminalFrontEnd = terminal::startTerminalFrontEnd(application);
    application.createForm<TForm1>();
    return application.run();
}
