#include "documents/xhtml/bodywalker.h"

#include <QSet>

namespace documents {

namespace {

bool isAny(const QString& name, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* candidate : names)
        if (name == QStringView(candidate))
            return true;
    return false;
}

// What is not the text: code, styles, forms and media players' fallbacks, drawings, ruby's
// pronunciation guides (read twice otherwise).
bool isLeftOut(const QString& name)
{
    return isAny(name,
                 {u"script", u"style",  u"template", u"noscript", u"nav",    u"svg",    u"math",
                  u"button", u"select", u"textarea", u"input",    u"iframe", u"object", u"embed",
                  u"audio",  u"video",  u"canvas",   u"map",      u"rt",     u"rp"});
}

// Marks that a printed page had and a listener does not need: page numbers, the note's mark
// in the text (the note itself is read where the book puts it), the link back from a note,
// and what ARIA calls navigation, the page's banner and its footer.
bool isFurniture(const QStringList& types)
{
    for (const QString& type : types)
        if (isAny(type,
                  {u"pagebreak", u"doc-pagebreak", u"noteref", u"doc-noteref", u"backlink",
                   u"doc-backlink", u"navigation", u"banner", u"contentinfo", u"toc", u"doc-toc"}))
            return true;
    return false;
}

bool isParagraph(const QString& name)
{
    return isAny(name, {u"p", u"li", u"td", u"th", u"dd", u"dt", u"blockquote", u"figcaption",
                        u"caption", u"pre", u"address", u"summary", u"legend", u"center"});
}

bool isContainer(const QString& name)
{
    return isAny(name, {u"html",     u"body", u"div",      u"figure", u"ul",      u"ol",
                        u"dl",       u"menu", u"dir",      u"table",  u"thead",   u"tbody",
                        u"tfoot",    u"tr",   u"hgroup",   u"hr",     u"details", u"dialog",
                        u"fieldset", u"form", u"colgroup", u"col",    u"frameset"});
}

// Where, in HTML's own terms, a header or footer belongs to a part of the page rather than to
// the page.
bool isSectioning(const QString& name)
{
    return isAny(name, {u"article", u"aside", u"main", u"section"});
}

int headingLevel(const QString& name)
{
    if (name.size() != 2 || name[0] != u'h' || name[1] < u'1' || name[1] > u'6')
        return 0;
    // Deeper headings than a section's section are read as such: three levels are enough to
    // move by.
    return qMin(name[1].digitValue(), 3);
}

// The longest mark of a note: "[12]", "(iv)" are marks, a link with a sentence is not.
constexpr qsizetype LongestNoteMark = 6;

bool isNoteMark(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > LongestNoteMark)
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

} // namespace

QString spokenText(QStringView text)
{
    QString spoken;
    spoken.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x00AD || u == 0x200B || u == 0xFEFF || u == 0x2060)
            continue; // soft hyphens and zero-width spaces are not heard
        spoken.append(u < 0x20 || (u >= 0x7F && u < 0xA0) ? QChar(u' ') : c);
    }
    return spoken.simplified();
}

BodyWalker::Frame BodyWalker::frameFor(const Element& element) const
{
    const QString& name = element.name;
    if (!frames_.empty() && frames_.back().role == Role::Head)
        return {name == u"title" ? Role::Title : Role::Skipped};
    if (element.hidden || isLeftOut(name) || isFurniture(element.types))
        return {Role::Skipped};
    if ((name == u"header" || name == u"footer") && !insideSectioning())
        return {Role::Skipped};
    if (name == u"head")
        return {Role::Head};
    if (const int level = headingLevel(name))
        return {Role::Heading, level};
    if (isParagraph(name))
        return {Role::Paragraph};
    if (isSectioning(name) || name == u"header" || name == u"footer")
        return {Role::Sectioning};
    if (isContainer(name))
        return {Role::Container};
    return {Role::Inline};
}

bool BodyWalker::insideSectioning() const
{
    for (const Frame& frame : frames_)
        if (frame.role == Role::Sectioning)
            return true;
    return false;
}

void BodyWalker::start(const Element& element)
{
    if (skippedDepth_ > 0) {
        ++skippedDepth_;
        return;
    }
    if (element.name == u"html" && language_.isEmpty())
        language_ = element.lang;
    const Frame frame = frameFor(element);
    if (frame.role == Role::Skipped) {
        skippedDepth_ = 1;
        return;
    }
    if (frame.role != Role::Inline)
        flush();
    frames_.push_back(frame);
    if (element.name == u"a" && element.href.contains(u'#'))
        frames_.back().markFrom = pending_.size();
    if (element.name == u"br") {
        pending_ += u' ';
    } else if (element.name == u"img" && !spokenText(element.alt).isEmpty()) {
        // An image alone is a paragraph of its own; one within a sentence is part of it.
        if (spokenText(pending_).isEmpty()) {
            blocks_.push_back({Block::Kind::Paragraph, 0, spokenText(element.alt)});
            pending_.clear();
        } else {
            pending_ += u' ' + element.alt + u' ';
        }
    }
}

void BodyWalker::text(QStringView text)
{
    if (skippedDepth_ > 0 || frames_.empty())
        return;
    if (frames_.back().role == Role::Title)
        title_ += text;
    else if (frames_.back().role != Role::Head)
        pending_ += text;
}

void BodyWalker::end()
{
    if (skippedDepth_ > 0) {
        --skippedDepth_;
        return;
    }
    if (frames_.empty())
        return;
    const Frame& frame = frames_.back();
    if (frame.role != Role::Inline)
        flush();
    else if (frame.markFrom >= 0 && frame.markFrom <= pending_.size() &&
             isNoteMark(QStringView(pending_).sliced(frame.markFrom)))
        pending_.truncate(frame.markFrom);
    if (frame.role == Role::Title)
        title_ = spokenText(title_);
    frames_.pop_back();
}

void BodyWalker::flush()
{
    const QString text = spokenText(pending_);
    pending_.clear();
    if (text.isEmpty())
        return;
    for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
        if (frame->role == Role::Inline)
            continue;
        if (frame->role == Role::Heading) {
            blocks_.push_back({Block::Kind::Heading, frame->level, text});
            return;
        }
        break;
    }
    blocks_.push_back({Block::Kind::Paragraph, 0, text});
}

std::vector<Block> BodyWalker::takeBlocks()
{
    flush();
    return std::exchange(blocks_, {});
}

} // namespace documents
