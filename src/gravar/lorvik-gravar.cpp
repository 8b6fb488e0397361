// lorvik-gravar saves a text as audio files, read as lorvik reads it aloud:
//   lorvik-gravar nomeArq saída [velocidade]

#include "commandline.h"
#include "exportjob.h"
#include "messages/information.h"
#include "text/codepage.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char* argv[])
{
    if (argc > 1) {
        if (const auto answer = messages::informationAsked(messages::Program::Gravar, argv[1])) {
            std::fputs(answer->toLocal8Bit().constData(), stdout);
            return EXIT_SUCCESS;
        }
    }
    // A write past the file size limit (ulimit -f) fails with its reason and is reported as a
    // file that could not be written, as a full disk is; it does not end the program. The
    // workers forked later keep this.
    std::signal(SIGXFSZ, SIG_IGN);
    // The arguments as they came: a file name is bytes, whatever the locale makes of them.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const QCoreApplication application(argc, argv);
    // The code page is read from the locale Qt has just set, before espeak-ng sets the
    // character type for itself.
    text::CodePage::system();
    try {
        const gravar::ExportRequest request =
            gravar::readRequest(arguments, gravar::processEnvironment());
        gravar::ExportJob job(request);
        return job.run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
