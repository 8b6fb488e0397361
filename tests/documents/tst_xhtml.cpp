// The body of XHTML and HTML documents as blocks: what is read, what is left out, and HTML as
// browsers take it (unclosed paragraphs, <br>, &nbsp;), through the same reader as EPUB's.

#include "documents/xhtml/xhtmldocument.h"

#include <QTest>

using documents::Block;

namespace {

// Blocks written compactly: "# text" a chapter heading, "## text" a section's, "text" a
// paragraph.
QStringList describe(const std::vector<Block>& blocks)
{
    // The level becomes the number of signs, so that a wrong depth shows in the compared text as
    // clearly as wrong words do.
    QStringList lines;
    for (const Block& block : blocks)
        lines << (block.kind == Block::Kind::Heading
                      ? QString(block.level, u'#') + u' ' + block.text
                      : block.text);
    return lines;
}

} // namespace

class TestXhtml : public QObject {
    Q_OBJECT

private slots:
    void readsTheBody_data();
    void readsTheBody();
};

void TestXhtml::readsTheBody_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("blocks");
    // The title and the style rule in this head are in no expected list, so the rows built on it
    // also check that neither is read out.
    const QByteArray head = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
                            "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>T</title>"
                            "<style>p { color: red }</style></head><body>";
    const QByteArray tail = "</body></html>";
    // Depth stops at three: an h5 comes out at the same level as an h3.
    QTest::newRow("headings and their depths")
        << head + "<h1>Um</h1><h2>Dois</h2><h3>Três</h3><h5>Cinco</h5>" + tail
        << QStringList{"# Um", "## Dois", "### Três", "### Cinco"};
    // Page marks are known by epub:type or by role. The second note link has no epub:type, just a
    // superscript number in brackets, and must go too. What is left closes up without a gap:
    // "Antes", " depois" and "." give "Antes depois."
    QTest::newRow("what is not the text")
        << head +
               "<header><p>Site</p></header><nav><p>Índice</p></nav><script>x()</script>"
               "<p>Antes<span epub:type=\"pagebreak\" title=\"12\">12</span> depois"
               "<a epub:type=\"noteref\" href=\"#n1\">1</a>.</p>"
               "<div role=\"doc-pagebreak\">13</div><p aria-hidden=\"true\">Escondido</p>"
               "<p>Fim<a href=\"notas.xhtml#n2\"><sup>[2]</sup></a>.</p>"
               "<footer><p>Rodapé</p></footer>" +
               tail
        << QStringList{"Antes depois.", "Fim."};
    // The counterpart of the row above: a header directly in the body is dropped, while one inside
    // a section holds the chapter's title and must stay.
    QTest::newRow("a section's own header is read")
        << head + "<section><header><h1>Capítulo</h1></header><p>Texto.</p></section>" + tail
        << QStringList{"# Capítulo", "Texto."};
    // A nested item and each table cell are blocks of their own, and an image is read by its alt
    // text, alone or within a sentence. A paragraph inside a div splits the loose text around it,
    // giving three blocks in document order.
    QTest::newRow("lists, tables, images, blanks")
        << head +
               "<ul><li>Um\n   item<ul><li>dentro</li></ul></li></ul>"
               "<table><tr><th>A</th><td>B</td></tr></table>"
               "<p><img src=\"x.png\" alt=\"Uma foto\"/></p><p>Veja <img alt=\"o sol\"/> agora.</p>"
               "<div>Solto<p>dentro</p>fora</div>" +
               tail
        << QStringList{"Um item",           "dentro", "A",      "B",   "Uma foto",
                       "Veja o sol agora.", "Solto",  "dentro", "fora"};
    // Nothing here is closed: the next p, li or h2 ends the block before it, and br counts as a
    // blank between words. The unquoted attribute and the open b would both be errors in XML.
    QTest::newRow("tag soup") << QByteArray(
                                     "<!DOCTYPE html><html lang=pt-BR><title>Sopa</title><body>"
                                     "<p>Primeiro&nbsp;parágrafo<br>com quebra<p>Segundo <b>negrito"
                                     "<li>Item sem fim<h2>Seção</h2>")
                              << QStringList{"Primeiro parágrafo com quebra", "Segundo negrito",
                                             "Item sem fim", "## Seção"};
    // XML itself defines just five entities, and nbsp, mdash and hellip are not among them: they
    // come from the DTD that the document type names. They must still be read as their characters
    // in a document declared as XML.
    QTest::newRow("XHTML with HTML's entities")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                      "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"><html "
                      "xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Olá&nbsp;mundo &mdash; "
                      "fim&hellip;</p></body></html>")
        << QStringList{"Olá mundo — fim…"};
}

void TestXhtml::readsTheBody()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, blocks);
    QCOMPARE(describe(documents::readXhtml(document).blocks), blocks);
}

QTEST_GUILESS_MAIN(TestXhtml)
#include "tst_xhtml.moc"
