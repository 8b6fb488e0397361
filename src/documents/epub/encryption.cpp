#include "documents/epub/encryption.h"

#include "documents/block.h"

#include <QXmlStreamReader>

namespace documents::epub {

namespace {

// Fonts scrambled by these are readable by anyone: no key, not DRM.
bool isFontObfuscation(QStringView algorithm)
{
    return algorithm == u"http://www.idpf.org/2008/embedding" ||
           algorithm == u"http://ns.adobe.com/pdf/enc#RC";
}

} // namespace

void refuseProtectedContent(const QByteArray& encryption)
{
    QXmlStreamReader xml(encryption);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"EncryptionMethod")
            continue;
        const QString algorithm = xml.attributes().value(QStringLiteral("Algorithm")).toString();
        if (!isFontObfuscation(algorithm))
            throw DocumentError("the book is protected by DRM (" + algorithm.toStdString() + ")",
                                true);
    }
    // A list that cannot be read cannot say the book is open: it is taken as locked.
    if (xml.hasError())
        throw DocumentError(
            "the book's encryption list cannot be read: " + xml.errorString().toStdString(), true);
}

} // namespace documents::epub
