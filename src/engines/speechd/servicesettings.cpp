/*
 * Reads the service's address and voice from the environment, and tells language tags from voice
 * names by their form alone, putting tags into one spelling.
 */
#include "servicesettings.h"

#include <QRegularExpression>

namespace engines::speechd {

ServiceSettings ServiceSettings::fromEnvironment()
{
    ServiceSettings settings;
    settings.address = qEnvironmentVariable("SPEECHD_ADDRESS").trimmed();
    settings.autospawn = settings.address.isEmpty();
    settings.voice = qEnvironmentVariable("LORVIK_VOICE").trimmed();
    return settings;
}

bool isLanguageTag(const QString& voice)
{
    // A two- or three-letter language, then subtags of letters and digits (BCP 47).
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{1,8})*$"));
    return tag.match(voice).hasMatch();
}

QString canonicalLanguageTag(const QString& tag)
{
    // Lower case first, so that only regions and scripts need changing: "PT_br" splits into "pt"
    // and "br" and gives "pt-BR"; "ZH-hant-tw" gives "zh-Hant-TW". The loop starts at 1 because
    // the language itself stays in lower case.
    QStringList parts = tag.toLower().split(QRegularExpression(QStringLiteral("[-_]")));
    for (qsizetype part = 1; part < parts.size(); ++part) {
        if (parts[part].size() == 2) // a region
            parts[part] = parts[part].toUpper();
        else if (parts[part].size() == 4) // a script
            parts[part][0] = parts[part][0].toUpper();
    }
    return parts.join(u'-');
}

} // namespace engines::speechd
