#pragma once

#include <QByteArray>

namespace documents::epub {

// Throws DocumentError with protectedContent when META-INF/encryption.xml lists a resource
// encrypted by anything but the fonts' obfuscation: the book is locked with a key (Adobe
// ADEPT, Readium LCP, Apple FairPlay) that the listener cannot give here.
void refuseProtectedContent(const QByteArray& encryption);

} // namespace documents::epub
