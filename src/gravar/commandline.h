#pragma once

#include "audioformat.h"
#include "encodersettings.h"
#include "messages/messages.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace gravar {

// What a run of lorvik-gravar is asked to do:
//   lorvik-gravar nomeArq saida [velocidade]
// and in the environment LORVIK_PARTE_MINUTOS=N to split the audio into parts of N minutes,
// LORVIK_TRABALHADORES=N to synthesise with at most N worker processes.
struct ExportRequest {
    QByteArray textPath;   // as given: a file name is bytes
    QByteArray outputPath; // where the audio goes, as given; its extension names the format
    AudioFormat format = AudioFormat::Wav;
    qint32 speedLevel = 0;          // read as lorvik reads its own speed argument
    std::optional<int> partMinutes; // none: one file
    std::optional<int> workers;     // none: one for each processor the program may run on
    bool byChapters = false;        // a book in a file for each chapter
    Quality quality = Quality::Speech;
};

// The environment variables read.
struct ExportEnvironment {
    QByteArray partMinutes; // LORVIK_PARTE_MINUTOS
    QByteArray workers;     // LORVIK_TRABALHADORES
    QByteArray byChapters;  // LORVIK_PARTE_CAPITULOS: 1 to split a book by its chapters
    QByteArray quality;     // LORVIK_QUALIDADE
};

inline const QString UsageText = messages::shown(messages::Id::GravarUsage);

// The request in the program's arguments (without the program's name) and environment.
// Throws text::Error with the usage text for fewer than two arguments, and with its reason
// for an unknown extension or a variable set to anything but a whole number above 0.
// Further arguments are ignored, as lorvik ignores them.
ExportRequest readRequest(const QList<QByteArray>& arguments, const ExportEnvironment& environment);
ExportEnvironment processEnvironment();

} // namespace gravar
