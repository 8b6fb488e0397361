/*
 * Turns a place in the text into the sentence spoken about it. whereAmIText works out the line
 * number, percentage and estimated minutes, has spokenDuration word the minutes, and fills the
 * pattern with or without a chapter heading.
 */
#include "whereami.h"

#include "messages/messages.h"

#include <QtGlobal>

#include <cmath>

namespace {

using messages::Id;

// Characters a word takes in a Portuguese text, with its space and its share of punctuation:
// what turns the voice's words a minute into the characters it reads.
constexpr double CharactersPerWord = 6.0;

} // namespace

QString spokenDuration(qint64 minutes, const QLocale& locale)
{
    if (minutes < 1)
        return messages::shown(Id::LessThanAMinute);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    const auto count = [&](qint64 value, Id one, Id many) {
        return value == 1 ? messages::shown(one)
                          : messages::shown(many).arg(locale.toString(value));
    };
    // 125 minutes give 2 hours and 5 minutes; a zero part is dropped by the returns below.
    const QString hoursText = count(hours, Id::OneHour, Id::Hours);
    const QString minutesText = count(rest, Id::OneMinute, Id::Minutes);
    if (hours == 0)
        return minutesText;
    if (rest == 0)
        return hoursText;
    return messages::shown(Id::HoursAndMinutes).arg(hoursText, minutesText);
}

QString whereAmIText(const Whereabouts& place, const QLocale& locale)
{
    const qint64 number = place.lineCount > 0 ? qint64(place.line) + 1 : 0;
    const qint64 percent = place.lineCount > 0 ? number * 100 / place.lineCount : 0;
    // The floor of one word keeps the divisor above zero. At 150 words a minute, 1800 characters
    // left make 1800 / 900 = 2 minutes.
    const double charactersAMinute = qMax(1, place.wordsPerMinute) * CharactersPerWord;
    const auto minutes = qint64(std::llround(double(place.charactersLeft) / charactersAMinute));
    const QString timeLeft = spokenDuration(minutes, locale);
    if (place.chapter)
        return messages::shown(Id::WhereAmIInChapter)
            .arg(*place.chapter, locale.toString(number), locale.toString(place.lineCount),
                 locale.toString(percent), timeLeft);
    return messages::shown(Id::WhereAmI)
        .arg(locale.toString(number), locale.toString(place.lineCount), locale.toString(percent),
             timeLeft);
}
