/*
 * Turns a speed argument into a level, using normal when the conversion fails.
 */
#include "speedlevels.h"

#include "text/toint32.h"

namespace speech::speedlevel {

qint32 fromArgument(QByteArrayView argument)
{
    const text::Int32Conversion level = text::toInt32(argument);
    return level.ok ? level.value : normal;
}

} // namespace speech::speedlevel
