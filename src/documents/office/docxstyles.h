#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>

#include <optional>

namespace documents::office {

// WordprocessingML's namespace, as Word writes it and as the strict form of the standard does.
inline constexpr QLatin1StringView WordNamespace{
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main"};
inline constexpr QLatin1StringView StrictWordNamespace{
    "http://purl.oclc.org/ooxml/wordprocessingml/main"};

// Whether the reader stands on WordprocessingML's element `name`.
inline bool isWord(const QXmlStreamReader& xml, QStringView name)
{
    return xml.name() == name &&
           (xml.namespaceUri() == WordNamespace || xml.namespaceUri() == StrictWordNamespace);
}

// Which of a DOCX's paragraph styles are headings, and at which level. A style is a heading by
// its own outline level or, without one, by being one of the built-in heading styles (its
// name "heading 1", or an id such as "Heading1" or Portuguese Word's "Ttulo1"), or the
// document's title; a style based on a heading is one too unless it says otherwise.
class DocxStyles {
public:
    // No styles part: the built-in ids alone tell.
    DocxStyles() = default;
    // word/styles.xml; throws DocumentError when it is damaged.
    explicit DocxStyles(const QByteArray& xml);

    // 1 to 3 for a heading's style, 0 for any other.
    int headingLevel(const QString& styleId) const;

private:
    struct Style {
        QString name;
        QString basedOn;
        // The outline level as written: 0 to 8 for headings, 9 for body text.
        std::optional<int> outlineLevel;
    };

    QHash<QString, Style> styles_;
};

// The level that an outline level as DOCX writes it (0 for a chapter) gives a paragraph: 0, a
// paragraph, for body text (9) and anything out of range.
int levelFromOutline(int outlineLevel);

} // namespace documents::office
