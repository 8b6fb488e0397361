/*
 * Picks the audio format by looking the output path's extension up in a fixed table, and throws
 * when no row matches.
 */
#include "audioformat.h"

#include "filenames.h"
#include "messages/messages.h"
#include "text/error.h"

#include <array>
#include <utility>

namespace gravar {

namespace {

constexpr std::array<std::pair<const char*, AudioFormat>, 5> Extensions{{
    {"wav", AudioFormat::Wav},
    {"flac", AudioFormat::Flac},
    {"ogg", AudioFormat::Vorbis},
    {"opus", AudioFormat::Opus},
    {"mp3", AudioFormat::Mp3},
}};

} // namespace

AudioFormat formatOfOutput(const QByteArray& outputPath)
{
    // Lowercased because the table's names are lower case and compared exactly: "OGG" becomes
    // "ogg" and gives Vorbis.
    const QByteArray extension = filenames::extensionOf(outputPath).toLower();
    for (const auto& [name, format] : Extensions) {
        if (extension == name)
            return format;
    }
    throw text::Error(
        messages::shown(messages::Id::UnknownOutputFormat).arg(filenames::shown(outputPath)));
}

} // namespace gravar
