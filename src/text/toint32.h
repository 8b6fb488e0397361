#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace text {

struct Int32Conversion {
    qint32 value = 0; // 0 when the conversion failed
    bool ok = false;
};

// The program's number reading: leading blanks are skipped, then either an optional sign
// and decimal digits or a hexadecimal number introduced by "$", "x", "X", "0x" or "0X".
// The whole text must be used up and the value must fit a signed 32-bit integer.
Int32Conversion toInt32(QByteArrayView text);

} // namespace text
