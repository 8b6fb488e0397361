#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>

namespace speech {

// What the speech component keeps in the window definition: its size on the window and
// thirteen short settings of its own. The engine does not need any of them; they are kept
// so that the component takes exactly the state it was saved with and refuses anything else.
struct SavedState {
    qint32 extentWidth = 0;  // in 0.01 mm
    qint32 extentHeight = 0; // in 0.01 mm
    std::array<qint16, 13> values{};
};

// Reads the 64 little-endian bytes the window keeps for the component: a header word 0x202,
// the two extents and thirteen VT_I2 variants. Throws components::ComponentError naming what is
// wrong when the bytes are not in that layout.
SavedState parseSavedState(QByteArrayView bytes);

} // namespace speech
