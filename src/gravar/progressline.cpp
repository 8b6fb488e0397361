/*
 * Draws export progress as a single line on stderr, rewritten in place by each show() and closed
 * with a newline by end(). Nothing is written when stderr is not a terminal, so redirected output
 * stays free of control codes.
 */
#include "progressline.h"
#include "messages/messages.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace gravar {

namespace {

// Hours are neither padded nor wrapped at a day, and part seconds are dropped: 3725999 ms gives
// 1:02:05.
QString clockTime(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void writeToTerminal(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString progressText(const ExportProgress& progress)
{
    // Rounded down, so 99.9 % done still shows 99.
    const int percent = int(std::floor(progress.textDone * 100));
    // Assumes the rest goes at the average pace so far: 60 s elapsed at 0.25 done leaves 180 s. At
    // zero there is no pace to divide by.
    const QString remaining = progress.textDone > 0
                                  ? clockTime(qint64(progress.elapsedMilliseconds *
                                                     (1 - progress.textDone) / progress.textDone))
                                  : QStringLiteral("--:--:--");
    return messages::shown(messages::Id::Progress)
        .arg(percent, 3)
        .arg(clockTime(progress.audioMilliseconds), clockTime(progress.elapsedMilliseconds),
             remaining);
}

ProgressLine::ProgressLine()
    : terminal_(isatty(STDERR_FILENO) == 1)
{
}

void ProgressLine::show(const ExportProgress& progress)
{
    if (!terminal_)
        return;
    // Back to the line's start, the new text, and the rest of the old one cleared.
    writeToTerminal('\r' + progressText(progress).toLocal8Bit() + "\x1b[K");
    open_ = true;
}

void ProgressLine::end()
{
    // Without a line shown since the last end(), no stray newline is written.
    if (open_)
        writeToTerminal("\n");
    open_ = false;
}

} // namespace gravar
