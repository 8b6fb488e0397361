#pragma once

#include "codepage.h"

#include <QByteArrayView>
#include <QString>

namespace text {

// A line shows at most this many characters: laying out a line of megabytes would stall a
// window, and the reader speaks whole lines, not what is shown.
inline constexpr qsizetype MaxDisplayedCharacters = 1000;

// The text a line shows: its start, decoded. A pure function of its arguments, safe to call
// from any thread.
QString displayText(const CodePage& codePage, QByteArrayView line);

} // namespace text
