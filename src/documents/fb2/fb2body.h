#pragma once

#include "documents/block.h"

#include <QString>
#include <QStringList>

#include <vector>

class QXmlStreamReader;

namespace documents {

// The bodies of a FictionBook turned into blocks: the main text handed on as it is read, the
// notes kept until the main text has ended.
class Fb2Body {
public:
    explicit Fb2Body(BlockSink sink);

    // Reads the body element the reader stands at, to its end.
    void readBody(QXmlStreamReader& xml);
    // Hands on the notes.
    void finish();

private:
    void startElement(QXmlStreamReader& xml);
    void endElement(QStringView name);
    void paragraph(const QString& text);
    void title();
    void pass(const Block& block);

    BlockSink sink_;
    bool notes_ = false;
    int sectionDepth_ = 0;
    int collecting_ = 0; // open paragraphs whose text is gathered
    bool inTitle_ = false;
    QString text_;
    QStringList titleParts_;
    QString notePrefix_; // a note's number, said with its first paragraph
    std::vector<Block> noteBlocks_;
};

} // namespace documents
