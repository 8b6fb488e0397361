/*
 * Builds a flat OpenDocument text and, beside it, the blocks a reader should find in it. The
 * methods that add text append markup to body_ and the matching block to expected_, so the two
 * must be changed together and stay in the same order. Columns and page breaks shape the layout
 * and add no block. A page break waits in breakBeforeNext_ until the next heading or paragraph
 * takes it through its style name. At the end xml() wraps the body in styles, page layout, header
 * and footer; any columns begun must be ended before that.
 */
#include "writerdocument.h"

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// A furniture text with its fields: "##" the number of pages, "#" the page's number.
QString withFields(const QString& text)
{
    // Escaping comes first, or the field tags put in below would be escaped as well. "##" has to
    // be replaced before "#": in "# / ##" the other order would turn the page count into two page
    // numbers.
    QString xml = escaped(text);
    xml.replace(QStringLiteral("##"), QStringLiteral("<text:page-count>9</text:page-count>"));
    xml.replace(
        QStringLiteral("#"),
        QStringLiteral("<text:page-number text:select-page=\"current\">1</text:page-number>"));
    return xml;
}

// The words have no capitals, hyphens or punctuation, so a long paragraph is one sentence whose
// only mark is the full stop added at its end.
const QStringList& fillerWords()
{
    static const QStringList words =
        QStringLiteral(
            "a maré subia devagar sobre as pedras escuras do cais enquanto os pescadores "
            "recolhiam as redes molhadas e contavam histórias antigas de navios perdidos "
            "tempestades de inverno faróis apagados e cidades submersas que ninguém tinha visto "
            "mas todos juravam conhecer desde a infância na vila")
            .split(QLatin1Char(' '));
    return words;
}

} // namespace

// Asking for the name uses up the waiting break, so this must be called once for each paragraph
// written. With a break waiting, "Body" becomes "Body_Break". Such a twin exists in xml() for
// Body, Heading_1 and Heading_2; a further style used here needs its own.
QString WriterDocument::paragraphStyle(const QString& style)
{
    if (!breakBeforeNext_)
        return style;
    breakBeforeNext_ = false;
    return style + QStringLiteral("_Break");
}

void WriterDocument::heading(int level, const QString& text, bool newPage)
{
    // Or-ing keeps a break already asked for by pageBreak(); a plain assignment would lose it
    // whenever newPage is false.
    breakBeforeNext_ |= newPage;
    // The text is filled in last, so a percent sign with a digit in it is not taken for a place
    // still to fill.
    body_ +=
        QStringLiteral("<text:h text:style-name=\"%1\" text:outline-level=\"%2\">%3</text:h>\n")
            .arg(paragraphStyle(QStringLiteral("Heading_%1").arg(level)))
            .arg(level)
            .arg(escaped(text));
    expected_.push_back({documents::Block::Kind::Heading, level, text});
}

void WriterDocument::paragraph(const QString& text)
{
    // A "|" in the text stands for a forced line break. It becomes a tag after the escaping, which
    // would otherwise turn the tag into visible text.
    body_ +=
        QStringLiteral("<text:p text:style-name=\"%1\">%2</text:p>\n")
            .arg(paragraphStyle(QStringLiteral("Body")),
                 escaped(text).replace(QLatin1Char('|'), QStringLiteral("<text:line-break/>")));
    // A hyphen at the line's end is a word's, cut there; the other breaks are spaces.
    QString read = text;
    // The hyphen's case goes first: "pala-|vra" must be read as "palavra", and replacing every "|"
    // at once would give "pala- vra". A hyphen with no "|" after it, as in "guarda-chuva", is
    // kept.
    read.replace(QStringLiteral("-|"), QString()).replace(QLatin1Char('|'), QLatin1Char(' '));
    expected_.push_back({documents::Block::Kind::Paragraph, 0, read});
}

void WriterDocument::longParagraph(int seed, int words)
{
    const QStringList& filler = fillerWords();
    // The same words on every run, in an order of their own for each seed.
    quint32 state = quint32(seed) * 2654435761u + 1;
    QStringList text;
    for (int i = 0; i < words; ++i) {
        // Unsigned arithmetic wraps at 32 bits by the language's rules, so a seed gives the same
        // words on every platform.
        state = state * 1103515245u + 12345u;
        // The upper bits choose the word, because the low bits of a generator of this kind repeat
        // after very few steps.
        text << filler[qsizetype((state >> 16) % quint32(filler.size()))];
    }
    // There must be at least one word here, since first() needs an element: words has to be 1 or
    // more.
    text.first()[0] = text.first()[0].toUpper();
    paragraph(text.join(QLatin1Char(' ')) + QLatin1Char('.'));
}

void WriterDocument::contents(const QString& title, const QStringList& entries,
                              const QList<int>& pages)
{
    // The title is written as a plain paragraph, not a heading, and takes a waiting page break.
    // The entries below use a fixed style and never look at the flag.
    paragraph(title);
    // pages is read at the same index as entries, so it must be at least as long.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The tab leads to the right-aligned stop of the Contents style, which draws the row of
        // dots. The dots are therefore in the printed page but not in this text.
        body_ += QStringLiteral("<text:p text:style-name=\"Contents\">%1<text:tab/>%2</text:p>\n")
                     .arg(escaped(entries[i]))
                     .arg(pages[i]);
        // The title alone is expected: a reader has to drop both the dots and the page number.
        expected_.push_back({documents::Block::Kind::Paragraph, 0, entries[i]});
    }
}

void WriterDocument::beginColumns()
{
    // The section stays open until endColumns(), and what is added in between lies inside it.
    // Without that call the XML would not be well formed.
    body_ += QStringLiteral("<text:section text:style-name=\"Columns\" text:name=\"Colunas\">\n");
}

void WriterDocument::endColumns()
{
    body_ += QStringLiteral("</text:section>\n");
}

void WriterDocument::pageBreak()
{
    // Calling this twice in a row still gives one break, and with no heading or paragraph after it
    // there is none, so no empty page is added.
    breakBeforeNext_ = true;
}

QString WriterDocument::xml() const
{
    // The style names must match those the other methods write into the body. A _Break style
    // inherits everything from its parent and adds just the page break, so both look the same on
    // the page.
    const QString styles = QStringLiteral(R"(
 <style:style style:name="Body" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.25cm"/><style:text-properties fo:font-size="11pt" style:font-name="Liberation Serif"/></style:style>
 <style:style style:name="Body_Break" style:family="paragraph" style:parent-style-name="Body"><style:paragraph-properties fo:break-before="page"/></style:style>
 <style:style style:name="Contents" style:family="paragraph" style:parent-style-name="Body"><style:paragraph-properties><style:tab-stops><style:tab-stop style:position="16.5cm" style:type="right" style:leader-style="dotted" style:leader-text="."/></style:tab-stops></style:paragraph-properties></style:style>
 <style:style style:name="Furniture" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-size="9pt"/></style:style>
 <style:style style:name="Heading_1" style:family="paragraph" style:default-outline-level="1"><style:paragraph-properties fo:margin-top="0.5cm" fo:margin-bottom="0.4cm"/><style:text-properties fo:font-size="18pt" fo:font-weight="bold"/></style:style>
 <style:style style:name="Heading_1_Break" style:family="paragraph" style:parent-style-name="Heading_1"><style:paragraph-properties fo:break-before="page"/></style:style>
 <style:style style:name="Heading_2" style:family="paragraph" style:default-outline-level="2"><style:paragraph-properties fo:margin-top="0.4cm" fo:margin-bottom="0.3cm"/><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
 <style:style style:name="Heading_2_Break" style:family="paragraph" style:parent-style-name="Heading_2"><style:paragraph-properties fo:break-before="page"/></style:style>
)");
    // An empty text leaves the whole element out, rather than printing an empty line at the top of
    // the page.
    const QString header =
        header_.isEmpty() ? QString()
                          : QStringLiteral("<style:header><text:p text:style-name=\"Furniture\">%1"
                                           "</text:p></style:header>")
                                .arg(withFields(header_));
    const QString footer =
        footer_.isEmpty() ? QString()
                          : QStringLiteral("<style:footer><text:p text:style-name=\"Furniture\">%1"
                                           "</text:p></style:footer>")
                                .arg(withFields(footer_));
    // The margins leave 21 - 2 - 2 = 17 cm for the text, so the contents' tab stop at 16.5 cm lies
    // within the line. The four parts are filled in by one call, which does not search the
    // inserted text for further places; percent signs in the body are left as they are.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>%1</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="Page"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" fo:margin-top="1.5cm" fo:margin-bottom="1.5cm" fo:margin-left="2cm" fo:margin-right="2cm"/>
  <style:header-style><style:header-footer-properties fo:min-height="0cm" fo:margin-bottom="0.6cm"/></style:header-style>
  <style:footer-style><style:header-footer-properties fo:min-height="0cm" fo:margin-top="0.6cm"/></style:footer-style>
 </style:page-layout>
 <style:style style:name="Columns" style:family="section"><style:section-properties><style:columns fo:column-count="2" fo:column-gap="1cm"/></style:section-properties></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="Page">%2%3</style:master-page></office:master-styles>
<office:body><office:text>
%4</office:text></office:body></office:document>
)")
        .arg(styles, header, footer, body_);
}
