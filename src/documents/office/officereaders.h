#pragma once

#include "documents/block.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace documents {

// The word processors' documents, read into blocks in reading order as they are found: each
// paragraph, list item and table cell a block of its own, headings by their outline level (a
// chapter 1, its sections 2 and 3; deeper ones 3), a footnote's or endnote's text and a text
// box's right after the paragraph that holds it, the note's mark itself left out. Tracked
// deletions and comments are not read. Every failure throws DocumentError: one that needs a
// password with protectedContent set.

// A Word document (.docx): word/document.xml, with the heading styles of word/styles.xml and
// the notes of word/footnotes.xml and word/endnotes.xml.
void readDocx(const QByteArray& path, const BlockSink& sink);

// An OpenDocument text (.odt): the text body of content.xml.
void readOdt(const QByteArray& path, const BlockSink& sink);

// The title the document's properties give (a DOCX's docProps/core.xml, an ODT's meta.xml),
// blanks collapsed; nothing when it has none. Throws DocumentError as the readers do when the
// file is not such a document.
std::optional<QString> officeTitle(const QByteArray& path);

} // namespace documents
