#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace documents::epub {

// The archive's entry that a reference made from the entry `from` points to, without its
// fragment ("text/ch1.xhtml#s2" from "OEBPS/nav.xhtml" is "OEBPS/text/ch1.xhtml"); empty for
// a reference to elsewhere (another site, outside the archive).
QString resolveReference(const QString& from, const QString& reference);

// The folder an entry is in, with its trailing '/' ("OEBPS/" for "OEBPS/content.opf"; empty
// at the top).
QString folderOf(const QString& entry);

// The book's container among the archive's entries: META-INF/container.xml at the top or, as
// books in the wild have it, with the whole book one folder down; none when there is neither.
std::optional<QString> containerEntry(const QStringList& names);

} // namespace documents::epub
