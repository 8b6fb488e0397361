#pragma once

#include <QByteArrayView>

namespace text {

// Which lines of a text are spoken: every line but an empty one. A line of blanks is spoken
// (as silence), so that what a listener hears keeps the text's pauses.
inline bool isSpoken(QByteArrayView line)
{
    return !line.isEmpty();
}

} // namespace text
