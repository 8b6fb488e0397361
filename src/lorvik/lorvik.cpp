// Lorvik reads a text file aloud, one line at a time: lorvik nomeArq [velocidade]

#include "classlib/application.h"
#include "speech/directss_component.h"
#include "usapi.h"

int main(int argc, char* argv[])
{
    const classlib::Framework framework(argc, argv);
    classlib::Application application(framework.arguments());
    speech::registerDirectSS();
    application.createForm<TForm1>();
    return application.run();
}
