#pragma once

#include <QString>

namespace documents::epub {

// The archive's entry that a reference made from the entry `from` points to, without its
// fragment ("text/ch1.xhtml#s2" from "OEBPS/nav.xhtml" is "OEBPS/text/ch1.xhtml"); empty for
// a reference to elsewhere (another site, outside the archive).
QString resolveReference(const QString& from, const QString& reference);

// The folder an entry is in, with its trailing '/' ("OEBPS/" for "OEBPS/content.opf"; empty
// at the top).
QString folderOf(const QString& entry);

} // namespace documents::epub
