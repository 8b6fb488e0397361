#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace documents {

// Cuts a paragraph into its sentences, with ICU's sentence rules for the text's language: for
// Portuguese with this program's own list of abbreviations ("Sr.", "Dra.", "pág.", "p.",
// "n.º"...), matched as whole words, for other languages with ICU's. A sentence is never cut
// before a lower-case word ("etc. e tal", a dialogue's "— Vamos? — perguntou ela."); it is cut
// before the next speaker's dash and after an ellipsis character before a capital, which
// Unicode's rules miss; numbers ("3,5", "1.234") are whole. A sentence longer than
// LongestSentence is cut at a clause's end (";", ":", before a dash, ","), or failing that at a
// space, so that no line goes on for minutes.
class SentenceCutter {
public:
    static constexpr qsizetype LongestSentence = 1000;

    // For a BCP 47 language ("pt-BR", "en"); Brazilian Portuguese when it is empty or unknown.
    explicit SentenceCutter(const QString& language = {});
    ~SentenceCutter();
    SentenceCutter(const SentenceCutter&) = delete;
    SentenceCutter& operator=(const SentenceCutter&) = delete;

    // The paragraph's sentences in order, trimmed, none empty.
    QStringList cut(const QString& paragraph);

private:
    struct Rules;
    std::unique_ptr<Rules> rules_;
    bool portuguese_ = false;
};

// A text cut into pieces of at most `longest` characters, at the latest clause boundary that
// leaves a piece of at least a third of that, else at the latest space, else anywhere but
// within a character's UTF-16 pair.
QStringList cutLongText(const QString& text, qsizetype longest);

} // namespace documents
