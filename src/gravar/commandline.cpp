/*
 * Turns arguments and environment values into one checked ExportRequest. processEnvironment()
 * fetches the variables as raw bytes; readRequest() parses only what it is handed and does not
 * read the environment itself. The first bad value throws, so no half-filled request is returned.
 */
#include "commandline.h"

#include "messages/messages.h"
#include "speech/speedlevels.h"
#include "text/error.h"
#include "text/toint32.h"

namespace gravar {

namespace {

// A whole number above 0, read as the program reads its numbers; none when the variable is
// unset or blank.
std::optional<int> countIn(const char* name, const QByteArray& value)
{
    if (value.trimmed().isEmpty())
        return std::nullopt;
    const text::Int32Conversion count = text::toInt32(value);
    if (!count.ok || count.value < 1)
        throw text::Error(messages::shown(messages::Id::NotACount)
                              .arg(QLatin1String(name), QString::fromLocal8Bit(value)));
    return count.value;
}

} // namespace

ExportEnvironment processEnvironment()
{
    // The order must follow ExportEnvironment's fields: all four are QByteArray, so a swapped pair
    // would still compile.
    return {qgetenv("LORVIK_PARTE_MINUTOS"), qgetenv("LORVIK_TRABALHADORES"),
            qgetenv("LORVIK_PARTE_CAPITULOS"), qgetenv("LORVIK_QUALIDADE")};
}

ExportRequest readRequest(const QList<QByteArray>& arguments, const ExportEnvironment& environment)
{
    // Comes first because the two paths below are indexed without another size check.
    if (arguments.size() < 2)
        throw text::Error(UsageText);
    ExportRequest request;
    request.textPath = arguments[0];
    request.outputPath = arguments[1];
    request.format = formatOfOutput(request.outputPath);
    request.speedLevel = arguments.size() >= 3 ? speech::speedlevel::fromArgument(arguments[2])
                                               : speech::speedlevel::normal;
    request.partMinutes = countIn("LORVIK_PARTE_MINUTOS", environment.partMinutes);
    request.workers = countIn("LORVIK_TRABALHADORES", environment.workers);
    // Anything but 1, such as "0" or "true", leaves this off without an error, unlike the counts
    // above.
    request.byChapters = environment.byChapters.trimmed() == "1";
    request.quality = qualityFrom(environment.quality);
    return request;
}

} // namespace gravar
