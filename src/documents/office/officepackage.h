#pragma once

// What the DOCX and ODT readers share: the refusal of files that are not zip packages, XML
// errors, and the paragraphs that nest inside paragraphs.

#include "documents/block.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

namespace documents {
class Archive;
}

namespace documents::office {

// Refuses an OLE compound file (its first bytes D0 CF 11 E0 A1 B1 1A E1), which is what Word
// and LibreOffice write a password-protected DOCX into: its "EncryptedPackage" stream makes it
// protected content; without one it is an older binary format. Anything else passes.
void refuseCompoundFile(const QByteArray& path, const char* format);

// The entries an OpenDocument package's manifest says are encrypted, which only the password
// opens; none when it has no manifest. Throws DocumentError when the manifest is damaged.
QSet<QString> encryptedEntries(Archive& archive);

// Throws the reader's error for `part`, with where it stands.
[[noreturn]] void failXml(const QXmlStreamReader& xml, const QString& part);

// The paragraphs being read, innermost last. A note's or a text box's paragraphs are written
// inside the paragraph they are anchored to, and are heard after it: a paragraph that ends
// inside another waits, with whatever waits on it, until the outer one is handed on.
class ParagraphStack {
public:
    explicit ParagraphStack(BlockSink sink);

    // A paragraph starts; one nested deeper than MostNesting joins the one it is inside, so that
    // a hostile nesting cannot make the waiting blocks' moves grow with its square.
    void open();
    bool isOpen() const { return !open_.isEmpty(); }
    // The innermost paragraph's text so far; only while one is open.
    void append(QStringView text) { open_.last().text += text; }
    void appendBlank() { open_.last().text += QLatin1Char(' '); }
    // Blocks heard right after the innermost paragraph (a note's).
    void follow(const QList<Block>& blocks) { open_.last().after += blocks; }
    static constexpr int MostNesting = 16;

    // Ends the innermost paragraph as a block of this kind. One with no text but blanks is
    // dropped; what waited on it is kept.
    void close(Block::Kind kind, int level);

private:
    struct Open {
        QString text;
        QList<Block> after;
    };
    void hand(const Block& block);

    BlockSink sink_;
    QList<Open> open_;
    // Paragraphs opened beyond MostNesting and not yet ended.
    int joined_ = 0;
};

// The attribute of the element the reader stands on that is in the element's own namespace
// (a DOCX's w:val); null when it has none.
inline QStringView ownAttribute(const QXmlStreamReader& xml, QLatin1StringView name)
{
    return xml.attributes().value(xml.namespaceUri().toString(), name);
}

// A heading level as the program knows them: an outline's 1 stays 1, anything deeper than 3 is 3.
inline int headingLevel(int outlineLevel)
{
    return qBound(1, outlineLevel, 3);
}

} // namespace documents::office
