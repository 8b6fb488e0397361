/*
 * Parses the bytes into a libxml2 tree, then drives a BodyWalker over it: an element gives start()
 * before its children and end() after them, and a text or CDATA node gives text(). The encoding is
 * settled first, since the parser takes it as an argument. The tree lives only as long as walkHtml
 * runs, so names, attributes and texts are copied into Qt strings before the walker sees them.
 */
#include "documents/xhtml/htmlsoup.h"

#include "documents/block.h"
#include "documents/xhtml/bodywalker.h"

#include <QString>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <memory>

namespace documents {

namespace {

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

QString property(xmlNode* node, const char* name)
{
    // xmlGetProp returns a copy that the caller must free. An absent attribute and an empty one
    // both come back as an empty string.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool hasProperty(xmlNode* node, const char* name)
{
    // Presence alone counts for a flag such as hidden, which may have no value; property() could
    // not tell that from an absent one.
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

Element elementOf(xmlNode* node)
{
    Element element;
    element.name = QString::fromUtf8(reinterpret_cast<const char*>(node->name)).toLower();
    // The space keeps the two lists apart: "noteref" and "doc-noteref" give two entries, not one
    // fused word.
    element.types = (property(node, "epub:type") + u' ' + property(node, "role"))
                        .toLower()
                        .split(u' ', Qt::SkipEmptyParts);
    element.alt = property(node, "alt");
    element.href = property(node, "href");
    element.lang = property(node, "lang");
    if (element.lang.isEmpty())
        element.lang = property(node, "xml:lang");
    element.hidden = property(node, "aria-hidden") == u"true" || hasProperty(node, "hidden");
    return element;
}

// A document that says nothing of its encoding and is valid UTF-8 is UTF-8; libxml2 would
// take it as Latin-1. One that says is read as it says.
const char* encodingOf(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(2048).toLower();
    if (head.contains("charset") || head.contains("encoding=") || head.startsWith("\xef\xbb\xbf"))
        return nullptr;
    // A lone byte 0xE9, for instance, is not valid UTF-8 and is read as "é".
    return QUtf8StringView(bytes).isValidUtf8() ? "UTF-8" : "windows-1252";
}

// Depth first without recursion, so that no document's nesting reaches the stack's end.
void walk(xmlNode* root, BodyWalker& walker)
{
    xmlNode* node = root;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            walker.start(elementOf(node));
            if (node->children) {
                node = node->children;
                continue;
            }
            // A childless element is closed here, because the climb below closes only parents.
            walker.end();
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            walker.text(QString::fromUtf8(reinterpret_cast<const char*>(node->content)));
        }
        // Climbs past every last sibling, closing each parent on the way. In <p>a<b>c</b></p> with
        // p as root, "c" has no next node, so b is closed, then p, and the walk ends there.
        while (node != root && !node->next) {
            node = node->parent;
            if (node->type == XML_ELEMENT_NODE)
                walker.end();
        }
        if (node == root)
            break;
        node = node->next;
    }
}

} // namespace

void walkHtml(const QByteArray& bytes, BodyWalker& walker)
{
    // A function's static is set up once, even when several threads arrive together, so the parser
    // is initialised before its first use here.
    static const bool initialised = (xmlInitParser(), true);
    Q_UNUSED(initialised);
    constexpr int Options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    const std::unique_ptr<xmlDoc, DocumentFree> document(
        htmlReadMemory(bytes.constData(), int(qMin<qsizetype>(bytes.size(), INT_MAX)), nullptr,
                       encodingOf(bytes), Options));
    xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root)
        throw DocumentError("no HTML document could be read from the file");
    walk(root, walker);
}

} // namespace documents
