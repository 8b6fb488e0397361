#pragma once

#include <QByteArray>

// The 64 bytes of saved state the reader's window carries for the speech component.
inline QByteArray windowSavedState()
{
    return QByteArray::fromHex("02020000" // header word 0x202
                               "10050000" // extent width 1296
                               "e4050000" // extent height 1508
                               // the VT_I2 entries 0, 0, 180, 130, 0, 50, 230, 240, 0, 1, 1, 1, 0
                               "02000000"
                               "02000000"
                               "0200b400"
                               "02008200"
                               "02000000"
                               "02003200"
                               "0200e600"
                               "0200f000"
                               "02000000"
                               "02000100"
                               "02000100"
                               "02000100"
                               "02000000");
}
