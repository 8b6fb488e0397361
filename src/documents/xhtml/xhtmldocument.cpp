/*
 * Reads a document in at most two passes over the same bytes: first as a stream of XML tokens fed
 * straight to a BodyWalker, then, if that did not work out, through walkHtml. Each pass has a
 * walker of its own, and the result is filled only once a pass has reached its end, so blocks from
 * a broken XML reading never mix with those of the HTML one. An error in a document that declares
 * entities ends the reading without the second pass.
 */
#include "documents/xhtml/xhtmldocument.h"

#include "documents/xhtml/bodywalker.h"
#include "documents/xhtml/htmlsoup.h"

#include <QXmlStreamReader>

namespace documents {

namespace {

const QString OpsNamespace = QStringLiteral("http://www.idpf.org/2007/ops");
const QString XmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

QStringList typesOf(const QXmlStreamAttributes& attributes)
{
    // Looked up by namespace, so the attribute is found whatever prefix the document binds to it.
    // The space keeps the last type and the first role from running together.
    const QString types = attributes.value(OpsNamespace, QStringLiteral("type")).toString() + u' ' +
                          attributes.value(QStringLiteral("role")).toString();
    return types.toLower().split(u' ', Qt::SkipEmptyParts);
}

Element elementOf(const QXmlStreamReader& xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    Element element;
    // name() is the local name without its prefix, so "h:p" gives "p".
    element.name = xml.name().toString().toLower();
    element.types = typesOf(attributes);
    element.alt = attributes.value(QStringLiteral("alt")).toString();
    element.href = attributes.value(QStringLiteral("href")).toString();
    // The xml prefix belongs to this namespace by the XML standard. When both attributes are
    // given, xml:lang wins over lang.
    element.lang = attributes.value(XmlNamespace, QStringLiteral("lang")).toString();
    if (element.lang.isEmpty())
        element.lang = attributes.value(QStringLiteral("lang")).toString();
    element.hidden = attributes.value(QStringLiteral("aria-hidden")) == u"true" ||
                     attributes.hasAttribute(QStringLiteral("hidden"));
    return element;
}

enum class XmlOutcome {
    Read,
    NotXml,         // worth reading as HTML
    EntitiesRefused // a document that declares entities and broke on them is refused
};

XmlOutcome readAsXml(const QByteArray& bytes, XhtmlDocument& document)
{
    QXmlStreamReader xml(bytes);
    // The entities a document declares for itself are expanded up to Qt's own limit (4096
    // characters), which a "billion laughs" overruns at once; external ones are never read.
    BodyWalker walker;
    bool declaresEntities = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Remembered for the check after the loop, since an error may come long after the DTD
            // token.
            declaresEntities = declaresEntities || !xml.entityDeclarations().isEmpty();
            break;
        case QXmlStreamReader::StartElement:
            walker.start(elementOf(xml));
            break;
        // An empty element such as <br/> is reported as a start and an end too, so the walker's
        // calls stay paired.
        case QXmlStreamReader::EndElement:
            walker.end();
            break;
        case QXmlStreamReader::Characters:
            walker.text(xml.text());
            break;
        case QXmlStreamReader::EntityReference:
            // An entity of HTML's (&nbsp;) that the document does not declare: the HTML parser
            // knows them all.
            if (xml.text().isEmpty())
                return XmlOutcome::NotXml;
            walker.text(xml.text());
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after an error, so leaving the loop does not yet mean success. An
    // unclosed <br> lands here: with no entity declared it leads to the HTML parser, with one
    // declared to a refusal.
    if (xml.hasError())
        return declaresEntities ? XmlOutcome::EntitiesRefused : XmlOutcome::NotXml;
    document.blocks = walker.takeBlocks();
    document.title = walker.title();
    document.language = walker.language();
    return XmlOutcome::Read;
}

} // namespace

XhtmlDocument readXhtml(const QByteArray& bytes)
{
    XhtmlDocument document;
    // The document is still empty after any outcome but Read, so the second pass can fill it from
    // scratch.
    switch (readAsXml(bytes, document)) {
    case XmlOutcome::Read:
        return document;
    case XmlOutcome::EntitiesRefused:
        throw DocumentError("the document's own entities are malformed or expand beyond what "
                            "any book needs");
    case XmlOutcome::NotXml:
        break;
    }
    // A fresh walker, as the first may have stopped with elements still open. A DocumentError from
    // walkHtml goes on to the caller.
    BodyWalker walker;
    walkHtml(bytes, walker);
    document.blocks = walker.takeBlocks();
    document.title = walker.title();
    document.language = walker.language();
    return document;
}

} // namespace documents
