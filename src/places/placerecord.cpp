/*
 * Turns a place record into its stored bytes and back, accepting only bytes that encoding the
 * decoded record would give again.
 */
#include "placerecord.h"

#include <QByteArrayList>

namespace places {

namespace {

const QByteArray Magic("lorvik-lugar 1");
constexpr qsizetype FingerprintSize = 32; // SHA-256

bool isLowerHex(QByteArrayView text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

QByteArray PlaceRecord::encoded() const
{
    return Magic + '\n' + fingerprint.toHex() + '\n' + QByteArray::number(line) + '\n';
}

std::optional<PlaceRecord> PlaceRecord::decoded(QByteArrayView bytes)
{
    if (!bytes.endsWith('\n'))
        return std::nullopt;
    const QByteArrayList fields = bytes.chopped(1).toByteArray().split('\n');
    if (fields.size() != 3 || fields.at(0) != Magic)
        return std::nullopt;
    const QByteArray& hex = fields.at(1);
    if (hex.size() != 2 * FingerprintSize || !isLowerHex(hex))
        return std::nullopt;
    const QByteArray& number = fields.at(2);
    bool isNumber = false;
    const qint64 line = number.toLongLong(&isNumber);
    // Comparing with the number written anew refuses other spellings that toLongLong accepts, such
    // as "+7" or "007".
    if (!isNumber || line < 0 || number != QByteArray::number(line))
        return std::nullopt;
    return PlaceRecord{QByteArray::fromHex(hex), line};
}

} // namespace places
