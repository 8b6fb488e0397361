#include "audioformat.h"

#include "classlib/text/error.h"
#include "messages/messages.h"

#include <QFileInfo>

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

AudioFormat formatOfOutput(const QString& outputPath)
{
    const QString extension = QFileInfo(outputPath).suffix().toLower();
    for (const auto& [name, format] : Extensions) {
        if (extension == QLatin1String(name))
            return format;
    }
    throw classlib::Error(messages::shown(messages::Id::UnknownOutputFormat).arg(outputPath));
}

} // namespace gravar
