/*
 * Decodes the component's saved bytes into a SavedState, checking as it goes: size, header, then
 * the type of each value. The first mismatch throws through refuse(), so a caller gets a complete
 * state or none.
 */
#include "savedstate.h"

#include "components/component.h"
#include "messages/messages.h"

#include <QString>
#include <QtEndian>

namespace speech {

namespace {

constexpr qsizetype savedStateSize = 64;
constexpr quint32 headerWord = 0x202;
constexpr qsizetype extentWidthOffset = 4;
constexpr qsizetype extentHeightOffset = 8;
constexpr qsizetype firstValueOffset = 12;
constexpr qsizetype valueEntrySize = 4;    // a 16-bit variant type, then the 16-bit value
constexpr quint16 variantTypeShortInt = 2; // VT_I2

// Does not return, so the checks below need no else branch.
[[noreturn]] void refuse(const QString& what)
{
    throw components::ComponentError(
        messages::shown(messages::Id::InvalidSavedState).arg(what).toStdString());
}

// Does no bounds check: the caller keeps offset plus the size of T within the bytes. The offset
// need not be aligned for T.
template <class T> T readAt(QByteArrayView bytes, qsizetype offset)
{
    return qFromLittleEndian<T>(bytes.data() + offset);
}

} // namespace

SavedState parseSavedState(QByteArrayView bytes)
{
    // Must come first, as it keeps every later read in range: 12 bytes, then 13 entries of 4, make
    // 64.
    if (bytes.size() != savedStateSize)
        refuse(QStringLiteral("%1 bytes em vez de %2").arg(bytes.size()).arg(savedStateSize));
    const auto header = readAt<quint32>(bytes, 0);
    if (header != headerWord)
        refuse(QStringLiteral("cabecalho 0x%1 em vez de 0x%2")
                   .arg(header, 0, 16)
                   .arg(headerWord, 0, 16));

    SavedState state;
    state.extentWidth = readAt<qint32>(bytes, extentWidthOffset);
    state.extentHeight = readAt<qint32>(bytes, extentHeightOffset);
    for (qsizetype index = 0; index < qsizetype(state.values.size()); ++index) {
        // The last entry, index 12, starts at 12 + 12 * 4 = 60, with its value in bytes 62 and 63.
        const qsizetype offset = firstValueOffset + index * valueEntrySize;
        const auto type = readAt<quint16>(bytes, offset);
        if (type != variantTypeShortInt)
            refuse(QStringLiteral("valor %1 com tipo %2 em vez de %3 (VT_I2)")
                       .arg(index + 1)
                       .arg(type)
                       .arg(variantTypeShortInt));
        state.values[index] = readAt<qint16>(bytes, offset + 2);
    }
    return state;
}

} // namespace speech
