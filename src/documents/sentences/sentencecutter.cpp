#include "documents/sentences/sentencecutter.h"

#include "documents/block.h"

#include <QRegularExpression>
#include <QSet>

#include <unicode/brkiter.h>
#include <unicode/filteredbrk.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace documents {

namespace {

// Abbreviations that Portuguese texts put before a name or a number, after which no sentence
// ends. "etc." is not among them: before a capital it does end a sentence, and
// before a lower-case word no sentence is cut anyway.
constexpr const char* PortugueseAbbreviations[] = {
    "Sr.",   "Sra.", "Srs.", "Sras.", "Srta.",  "sr.",    "sra.",  "Dr.",    "Dra.",  "Drs.",
    "Dras.", "dr.",  "dra.", "Prof.", "Profa.", "Profs.", "prof.", "profa.", "Exmo.", "Exma.",
    "Av.",   "Sto.", "Sta.", "Jr.",   "pág.",   "págs.",  "Pág.",  "p.",     "pp.",   "cap.",
    "Cap.",  "vol.", "Vol.", "n.º",   "nº.",    "n.",     "N.",    "núm.",   "art.",  "Art.",
    "fl.",   "fls.", "ed.",  "tel.",  "Tel.",   "Ltda.",  "Cia.",  "Mr.",    "Mrs.",  "Ms.",
};

icu::UnicodeString unicodeOf(QStringView text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()),
                              int32_t(text.size()));
}

icu::Locale localeFor(const QString& language)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(language.toStdString(), status);
    if (language.isEmpty() || U_FAILURE(status) || locale.isBogus() ||
        QByteArray(locale.getLanguage()).isEmpty())
        return icu::Locale("pt", "BR");
    return locale;
}

// The first character that says how a piece begins, past blanks, dashes, quotes and brackets.
QChar firstLetterOf(QStringView piece)
{
    for (const QChar c : piece)
        if (c.isLetterOrNumber())
            return c;
    return {};
}

bool hasWords(QStringView piece)
{
    return !firstLetterOf(piece).isNull();
}

// Whether the piece ends with one of the abbreviations, as a word of its own.
bool endsWithAbbreviation(QStringView piece)
{
    piece = piece.trimmed();
    const QStringView word = piece.sliced(piece.lastIndexOf(u' ') + 1);
    static const QSet<QString> abbreviations = [] {
        QSet<QString> all;
        for (const char* abbreviation : PortugueseAbbreviations)
            all.insert(QString::fromUtf8(abbreviation));
        return all;
    }();
    return abbreviations.contains(word.toString());
}

// Unicode's rules take a dash after a sentence's end as its continuation, but in Portuguese
// dialogue "— Sim. — Não." a dash before a capital opens the next speaker's line; and they
// take no ellipsis character for an end, though "Esperou… Ninguém veio." has two sentences.
QStringList cutWhereUnicodeDoesNot(const QString& piece)
{
    static const QRegularExpression speaker(
        QStringLiteral("(?<=[.!?…]|[.!?…][»”\"’)])\\s+(?=[—–]\\s*\\p{Lu})|"
                       "(?<=…|…[»”\"’)])\\s+(?=[«“\"‘(]?\\p{Lu})"));
    QStringList pieces;
    qsizetype start = 0;
    for (const QRegularExpressionMatch& match : speaker.globalMatch(piece)) {
        pieces.append(piece.sliced(start, match.capturedStart() - start));
        start = match.capturedEnd();
    }
    pieces.append(piece.sliced(start));
    return pieces;
}

// The latest place, past a third of `longest`, where a blank follows one of the marks (or, for
// dashes, comes before one: the dash opens the clause it begins).
qsizetype lastBoundaryBefore(QStringView text, qsizetype longest, QStringView marks, bool before)
{
    const qsizetype shortest = longest / 3;
    for (qsizetype i = qMin(longest, text.size() - 2); i > shortest; --i) {
        if (before ? (text[i] == u' ' && marks.contains(text[i + 1]))
                   : (text[i] == u' ' && marks.contains(text[i - 1])))
            return i;
    }
    return -1;
}

// Where a too long text is cut: at the latest clause's boundary, else at a space, else where
// no UTF-16 pair is split.
qsizetype cutPoint(QStringView text, qsizetype longest)
{
    const std::pair<QStringView, bool> clauses[] = {
        {u";", false}, {u":", false}, {u"—–", true}, {u",", false}};
    for (const auto& [marks, before] : clauses)
        if (const qsizetype at = lastBoundaryBefore(text, longest, marks, before); at > 0)
            return at;
    for (qsizetype i = longest; i > 0; --i)
        if (text[i] == u' ')
            return i;
    return text[longest].isLowSurrogate() ? longest - 1 : longest;
}

} // namespace

struct SentenceCutter::Rules {
    std::unique_ptr<icu::BreakIterator> iterator;
    // What the iterator is left on between calls: it keeps a reference to its text.
    icu::UnicodeString nothing;
};

SentenceCutter::SentenceCutter(const QString& language)
    : rules_(std::make_unique<Rules>())
{
    const icu::Locale locale = localeFor(language);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(
        icu::BreakIterator::createSentenceInstance(locale, status));
    if (U_FAILURE(status))
        throw DocumentError(std::string("ICU has no sentence rules: ") + u_errorName(status));
    portuguese_ = QByteArray(locale.getLanguage()) == "pt";
    if (portuguese_) {
        // ICU has no abbreviations of its own for Portuguese, and the list it falls back to
        // keeps sentences together after ordinary words ("aluguel. A menina"): Portuguese
        // abbreviations are matched here, as whole words.
        rules_->iterator = std::move(sentences);
        return;
    }
    std::unique_ptr<icu::FilteredBreakIteratorBuilder> builder(
        icu::FilteredBreakIteratorBuilder::createInstance(locale, status));
    rules_->iterator.reset(builder->wrapIteratorWithFilter(sentences.release(), status));
    if (U_FAILURE(status))
        throw DocumentError(std::string("ICU's abbreviations cannot be read: ") +
                            u_errorName(status));
}

SentenceCutter::~SentenceCutter() = default;

QStringList SentenceCutter::cut(const QString& paragraph)
{
    const icu::UnicodeString text = unicodeOf(paragraph);
    icu::BreakIterator& iterator = *rules_->iterator;
    iterator.setText(text);
    QStringList pieces;
    int32_t start = iterator.first();
    for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator.next()) {
        const QStringView piece = QStringView(paragraph).sliced(start, end - start);
        // A piece that goes on in lower case, or has no words, belongs to the sentence before,
        // as does one after an abbreviation.
        if (!pieces.isEmpty() && (!hasWords(piece) || firstLetterOf(piece).isLower() ||
                                  (portuguese_ && endsWithAbbreviation(pieces.back()))))
            pieces.back() += piece;
        else
            pieces.append(piece.toString());
    }
    // The iterator keeps no reference to the paragraph past this call.
    iterator.setText(rules_->nothing);
    QStringList sentences;
    for (const QString& piece : std::as_const(pieces)) {
        for (const QString& spoken : cutWhereUnicodeDoesNot(piece)) {
            const QString sentence = spoken.trimmed();
            if (!sentence.isEmpty())
                sentences += cutLongText(sentence, LongestSentence);
        }
    }
    return sentences;
}

QStringList cutLongText(const QString& text, qsizetype longest)
{
    QStringList pieces;
    QStringView rest(text);
    while (rest.size() > longest) {
        const qsizetype at = cutPoint(rest, longest);
        const QString piece = rest.first(at).trimmed().toString();
        if (!piece.isEmpty())
            pieces.append(piece);
        rest = rest.sliced(at);
    }
    const QString last = rest.trimmed().toString();
    if (!last.isEmpty())
        pieces.append(last);
    return pieces;
}

} // namespace documents
