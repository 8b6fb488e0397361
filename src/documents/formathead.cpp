#include "documents/format.h"

#include <QStringDecoder>

namespace documents {

namespace {

constexpr qsizetype PdfSignatureWithin = 1024;
constexpr QByteArrayView ZipSignature("PK\x03\x04");

// An EPUB or ODT written as their rules ask stores its `mimetype` entry first and unpacked, so
// that its name and content sit at fixed places in the first bytes: a damaged archive that
// libzip refuses is still known for what it was meant to be, and its reader says what is wrong.
QByteArrayView storedFirstMimetype(QByteArrayView head)
{
    constexpr qsizetype NameAt = 30;
    constexpr QByteArrayView Name("mimetype");
    if (head.size() < NameAt + Name.size() || head.sliced(NameAt, Name.size()) != Name)
        return {};
    QByteArrayView content = head.sliced(NameAt + Name.size());
    const qsizetype end = content.indexOf(ZipSignature);
    return end < 0 ? content.first(qMin<qsizetype>(content.size(), 80)) : content.first(end);
}

// The head as text: UTF-16 when it says so by its byte order mark, otherwise any
// ASCII-compatible encoding, which is all the markup's names need.
QString headText(QByteArrayView head)
{
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16);
        return decoder.decode(head);
    }
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    return QString::fromLatin1(head);
}

// The name that follows `at` in the markup ("html", "FictionBook", "fb:FictionBook").
QStringView nameAt(QStringView text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == u':' ||
                                 text[end] == u'-' || text[end] == u'_' || text[end] == u'.'))
        ++end;
    QStringView name = text.sliced(at, end - at);
    if (const qsizetype colon = name.lastIndexOf(u':'); colon >= 0)
        name = name.sliced(colon + 1);
    return name;
}

// The markup's root, skipping the XML declaration, processing instructions, comments and
// blanks; the document type's name stands for it when there is one.
Format fromMarkup(QStringView text)
{
    qsizetype at = 0;
    for (;;) {
        while (at < text.size() && text[at].isSpace())
            ++at;
        if (at >= text.size() || text[at] != u'<')
            return Format::PlainText;
        const QStringView rest = text.sliced(at);
        const bool instruction = rest.startsWith(u"<?");
        if (instruction || rest.startsWith(u"<!--")) {
            const QStringView close = instruction ? u"?>" : u"-->";
            const qsizetype end = rest.indexOf(close);
            if (end < 0)
                return Format::PlainText;
            at += end + close.size();
            continue;
        }
        const bool doctype = rest.startsWith(u"<!DOCTYPE", Qt::CaseInsensitive);
        qsizetype nameStart = doctype ? 9 : 1;
        while (nameStart < rest.size() && rest[nameStart].isSpace())
            ++nameStart;
        const QStringView name = nameAt(rest, nameStart);
        if (name.compare(u"html", Qt::CaseInsensitive) == 0)
            return Format::Html;
        if (name == u"FictionBook")
            return Format::Fb2;
        return Format::PlainText;
    }
}

} // namespace

bool isZipArchive(QByteArrayView head)
{
    return head.startsWith(ZipSignature);
}

Format formatOfMimetype(QByteArrayView mimetype)
{
    const QByteArrayView type = mimetype.trimmed();
    if (type.startsWith("application/epub+zip"))
        return Format::Epub;
    if (type.startsWith("application/vnd.oasis.opendocument.text"))
        return Format::Odt;
    return Format::PlainText;
}

Format formatOfHead(QByteArrayView head)
{
    if (head.first(qMin(head.size(), PdfSignatureWithin)).contains("%PDF-"))
        return Format::Pdf;
    if (isZipArchive(head))
        return formatOfMimetype(storedFirstMimetype(head));
    return fromMarkup(headText(head.first(qMin(head.size(), HeadBytes))));
}

} // namespace documents
