// Lorvik reads a text file aloud, one line at a time: lorvik nomeArq [velocidade]

#include "classlib/application.h"
#include "classlib/codepage.h"
#include "speech/directss_component.h"
#include "speech/earlystart.h"
#include "usapi.h"

int main(int argc, char* argv[])
{
    const classlib::Framework framework(argc, argv);
    // The code page is read from the locale Qt has just set, before espeak-ng sets the
    // character type for itself.
    classlib::CodePage::system();
    // The voice and the sound server take longer to start than the window: they start now,
    // and the speech component made with the window takes them up.
    speech::startSpeechEarly();
    classlib::Application application(framework.arguments());
    speech::registerDirectSS();
    application.createForm<TForm1>();
    return application.run();
}
