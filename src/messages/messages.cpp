/*
 * Looks up the table's texts by id and finds the spoken form of a text already shown. For the
 * latter, each row's shown pattern becomes a regular expression, and what it captures is put into
 * the row's spoken pattern.
 */
#include "messages.h"

#include <QRegularExpression>

#include <optional>

namespace messages {

namespace {

const QRegularExpression PartMarker(QStringLiteral("%(\\d)"));

// The pattern as a regular expression that takes its variable parts, and the optional full
// stop after it, as captures: "Arquivo %1" is "^Arquivo (.*?)(\.?)$".
QRegularExpression matcherOf(const QString& pattern)
{
    QString expression = QStringLiteral("^");
    qsizetype from = 0;
    for (const QRegularExpressionMatch& part : PartMarker.globalMatch(pattern)) {
        expression += QRegularExpression::escape(pattern.mid(from, part.capturedStart() - from));
        // Groups are named by marker number, so the spoken pattern may order its parts
        // differently. A number can stand only once in a shown pattern, as a repeated group name
        // makes the expression invalid.
        expression += QStringLiteral("(?<part%1>.*?)").arg(part.captured(1));
        from = part.capturedEnd();
    }
    expression += QRegularExpression::escape(pattern.mid(from)) + QStringLiteral("(\\.?)$");
    return QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption);
}

std::optional<QString> spokenThrough(const Message& message, const QString& shownText)
{
    const QRegularExpressionMatch found =
        matcherOf(QString::fromUtf16(message.shown)).match(shownText);
    if (!found.hasMatch())
        return std::nullopt;
    QString said;
    const QString spokenPattern = QString::fromUtf16(message.spoken);
    qsizetype from = 0;
    for (const QRegularExpressionMatch& part : PartMarker.globalMatch(spokenPattern)) {
        said += spokenPattern.mid(from, part.capturedStart() - from);
        said += found.captured(QStringLiteral("part") + part.captured(1));
        from = part.capturedEnd();
    }
    // The full stop's group is the last one and takes part in every match, even when empty:
    // "Arquivo invalido." becomes "Arquivo inválido." with its stop kept.
    return said + spokenPattern.mid(from) + found.captured(found.lastCapturedIndex());
}

} // namespace

QString shown(Id id)
{
    return QString::fromUtf16(table[static_cast<std::size_t>(id)].shown);
}

QString spokenFormOf(const QString& shownText)
{
    // The first row that matches wins, so table order decides between overlapping patterns.
    for (const Message& message : table) {
        // A text said as it is shown needs no finding.
        if (std::u16string_view(message.shown) == std::u16string_view(message.spoken))
            continue;
        if (const std::optional<QString> said = spokenThrough(message, shownText))
            return *said;
    }
    return shownText;
}

} // namespace messages
