/*
 * Answers a leading --help or --version with the text to print, and gives nothing for other
 * arguments or when a file has that name.
 */
#include "information.h"

#include "messages.h"

#include <QFile>
#include <QFileInfo>

namespace messages {

std::optional<QString> informationAsked(Program program, const QByteArray& firstArgument)
{
    const bool help = firstArgument == "--help";
    if ((!help && firstArgument != "--version") ||
        QFileInfo::exists(QFile::decodeName(firstArgument)))
        return std::nullopt;
    if (help)
        return shown(program == Program::Reader ? Id::ReaderHelp : Id::GravarHelp);
    const QString name =
        program == Program::Reader ? QStringLiteral("lorvik") : QStringLiteral("lorvik-gravar");
    // The help texts end with their own line break; the version pattern has none.
    return shown(Id::Version).arg(name, QStringLiteral(LORVIK_VERSION)) + u'\n';
}

} // namespace messages
