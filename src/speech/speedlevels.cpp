/*
 * Turns a speed argument into a level, falling back to 7 when toInt32() reports failure.
 */
#include "speedlevels.h"

#include "classlib/text/toint32.h"

namespace speech::speedlevel {

qint32 fromArgument(QByteArrayView argument)
{
    const classlib::Int32Conversion level = classlib::toInt32(argument);
    return level.ok ? level.value : normal;
}

} // namespace speech::speedlevel
