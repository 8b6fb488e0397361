// Paragraphs cut into sentences, a sentence to a line, and blocks into the book's lines with
// their shape: Portuguese prose with the abbreviations, numbers, quotes, ellipses and dialogue
// dashes that a naive cut at every full stop gets wrong.

#include "documents/sentences/booklines.h"
#include "documents/sentences/sentencecutter.h"

#include <QTest>

using documents::Block;
using documents::BookLines;
using documents::BookLineWriter;
using documents::SentenceCutter;

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestSentences : public QObject {
    Q_OBJECT

private slots:
    void cutsPortuguese_data();
    void cutsPortuguese();
    void followsTheBooksLanguage();
    void cutsLongSentencesAtClauses_data();
    void cutsLongSentencesAtClauses();
    void writesLinesWithTheirShape();
};

void TestSentences::cutsPortuguese_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QStringList>("sentences");
    // Five titles, capitalised or not, stand before a capitalised name, so neither a full stop nor
    // the capital after it is enough to cut. The stops after "Lima" and "Souza" are the ones that
    // end sentences.
    QTest::newRow("titles before names")
        << QStringLiteral("O Sr. Silva chegou com a Dra. Ana e o Prof. Lima. A Sra. Costa "
                          "esperava o sr. Souza.")
        << QStringList{QStringLiteral("O Sr. Silva chegou com a Dra. Ana e o Prof. Lima."),
                       QStringLiteral("A Sra. Costa esperava o sr. Souza.")};
    // In "p. 3." the first stop belongs to the abbreviation and the second, after the number, ends
    // the sentence. "n.º" has its stop inside the word, and "Av." comes before a capital as a
    // title does.
    QTest::newRow("pages and numbers")
        << QStringLiteral("Veja a pág. 12 e a p. 3. Depois leia o n.º 5 da Av. Paulista.")
        << QStringList{QStringLiteral("Veja a pág. 12 e a p. 3."),
                       QStringLiteral("Depois leia o n.º 5 da Av. Paulista.")};
    // What follows "etc." decides: the lower case "e" carries the sentence on, the capital of
    // "Depois" starts a new one. A plain list of abbreviations that never end a sentence would
    // join the last two.
    QTest::newRow("etc. before lower and upper case")
        << QStringLiteral("Comprou pão, leite etc. e voltou. Trouxe frutas, ovos etc. Depois "
                          "dormiu.")
        << QStringList{QStringLiteral("Comprou pão, leite etc. e voltou."),
                       QStringLiteral("Trouxe frutas, ovos etc."),
                       QStringLiteral("Depois dormiu.")};
    // A stop between digits is part of the number, whether it groups thousands (1.234,56 and
    // 2.023) or marks decimals (1.5).
    QTest::newRow("decimals and thousands")
        << QStringLiteral("A taxa subiu 3,5% e custou R$ 1.234,56 em 2.023 lojas. Pagou 1.5 "
                          "vez mais.")
        << QStringList{QStringLiteral("A taxa subiu 3,5% e custou R$ 1.234,56 em 2.023 lojas."),
                       QStringLiteral("Pagou 1.5 vez mais.")};
    // The cut falls after the closing quote, not after the stop inside it; otherwise » or ” would
    // open the next sentence.
    QTest::newRow("quotes")
        << QStringLiteral("Ele disse: «Não vou.» E não foi. “Fique aqui.” Ela ficou.")
        << QStringList{QStringLiteral("Ele disse: «Não vou.»"), QStringLiteral("E não foi."),
                       QStringLiteral("“Fique aqui.”"), QStringLiteral("Ela ficou.")};
    // Three stops count as one mark and leave no empty pieces between them. As with "etc.", lower
    // case after them carries the sentence on and a capital begins another.
    QTest::newRow("ellipses") << QStringLiteral(
                                     "Ele hesitou... e saiu. Depois voltou... Ninguém viu.")
                              << QStringList{QStringLiteral("Ele hesitou... e saiu."),
                                             QStringLiteral("Depois voltou..."),
                                             QStringLiteral("Ninguém viu.")};
    // The same rule has to hold for the single character U+2026, where there is no full stop to
    // find.
    QTest::newRow("the ellipsis character")
        << QStringLiteral("Esperou… Ninguém veio. Esperou… e desistiu.")
        << QStringList{QStringLiteral("Esperou…"), QStringLiteral("Ninguém veio."),
                       QStringLiteral("Esperou… e desistiu.")};
    // Words that end as an abbreviation's letters do ("aluguel" as "l."), and a capital
    // letter alone, are not abbreviations.
    QTest::newRow("words that look like abbreviations")
        << QStringLiteral("Pagou o aluguel. A menina viu a letra A. Ela riu.")
        << QStringList{QStringLiteral("Pagou o aluguel."),
                       QStringLiteral("A menina viu a letra A."), QStringLiteral("Ela riu.")};
    // The question mark in "Vamos embora? — perguntou" does not cut, because the narrator goes on
    // in lower case after the dash. The dash before "Sim!" follows a finished sentence and belongs
    // to the line of speech it opens.
    QTest::newRow("dialogue dashes")
        << QStringLiteral("— Vamos embora? — perguntou ela. — Sim! — respondeu ele. — Já?")
        << QStringList{QStringLiteral("— Vamos embora? — perguntou ela."),
                       QStringLiteral("— Sim! — respondeu ele."), QStringLiteral("— Já?")};
    QTest::newRow("questions and exclamations")
        << QStringLiteral("Que dia! Que noite? Nada mais.")
        << QStringList{QStringLiteral("Que dia!"), QStringLiteral("Que noite?"),
                       QStringLiteral("Nada mais.")};
    // The paragraph's end closes a sentence that has no mark of its own, and the blanks around it
    // are dropped.
    QTest::newRow("one sentence without an end")
        << QStringLiteral("  Uma frase sem ponto  ")
        << QStringList{QStringLiteral("Uma frase sem ponto")};
}

void TestSentences::cutsPortuguese()
{
    QFETCH(QString, paragraph);
    QFETCH(QStringList, sentences);
    SentenceCutter cutter;
    QCOMPARE(cutter.cut(paragraph), sentences);
    // The same cutter again gives the same cut: nothing of one paragraph stays for the next.
    QCOMPARE(cutter.cut(paragraph), sentences);
}

void TestSentences::followsTheBooksLanguage()
{
    // Portuguese titles are not English abbreviations, and English ones not Portuguese: each
    // book is cut by its own language's list.
    const QString english = QStringLiteral("Mr. Smith left at 5 p.m. on Friday. He came back.");
    SentenceCutter inEnglish(QStringLiteral("en"));
    // The stops of "Mr." and "p.m." must be passed over, leaving the one after "Friday" as the
    // place to cut.
    QCOMPARE(inEnglish.cut(english),
             QStringList({QStringLiteral("Mr. Smith left at 5 p.m. on Friday."),
                          QStringLiteral("He came back.")}));
    const QString portuguese = QStringLiteral("Falou com a Dra. Ana. Ela riu.");
    SentenceCutter inPortuguese(QStringLiteral("pt"));
    QCOMPARE(inPortuguese.cut(portuguese),
             QStringList({QStringLiteral("Falou com a Dra. Ana."), QStringLiteral("Ela riu.")}));
    // A language name that means nothing must not stop the cutting: for this paragraph the result
    // has to equal the Portuguese one.
    SentenceCutter unknown(QStringLiteral("não é uma língua"));
    QCOMPARE(unknown.cut(portuguese), inPortuguese.cut(portuguese));
}

void TestSentences::cutsLongSentencesAtClauses_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("pieceEnd"); // how every piece but the last must end
    const QString clause = QStringLiteral("e o rio seguia devagar entre as pedras");
    QStringList clauses;
    for (int i = 0; i < 80; ++i)
        clauses << clause;
    // A clause has 38 characters, so 80 of them with 79 separators of two and the full stop make
    // 3040 + 158 + 1 = 3199, with no sentence end before the last character.
    QTest::newRow("commas") << clauses.join(QStringLiteral(", ")) + u'.' << QStringLiteral(",");
    // Twenty clauses and their commas take 798 characters, and "; " makes each group 800 long.
    // Commas stand on both sides of every inner semicolon, so the row fails if a comma is taken
    // where a semicolon is in reach.
    QTest::newRow("semicolons before commas")
        << (clauses.mid(0, 20).join(QStringLiteral(", ")) + QStringLiteral("; ")).repeated(4) + u'.'
        << QStringLiteral(";");
    // Without punctuation the cut has to fall between words: a piece ending inside "palavra" would
    // not end with the whole word.
    QTest::newRow("no clause, words")
        << QStringLiteral("palavra ").repeated(400).trimmed() << QStringLiteral("palavra");
    // With no blank to cut at, the run itself must be broken. Any cut ends in "a", so what this
    // row really tests is the length of the pieces and that no letter is lost.
    QTest::newRow("no blank at all") << QStringLiteral("a").repeated(2500) << QStringLiteral("a");
    // This character takes two UTF-16 units, so the sentence is 3000 units long and a cut at an
    // odd offset would split a pair.
    QTest::newRow("characters beyond 16 bits")
        << QStringLiteral("\U0001D11E").repeated(1500) << QStringLiteral("\U0001D11E");
}

void TestSentences::cutsLongSentencesAtClauses()
{
    QFETCH(QString, sentence);
    QFETCH(QString, pieceEnd);
    SentenceCutter cutter;
    const QStringList pieces = cutter.cut(sentence);
    // With a single piece the check of the piece ends below would never run, and the test would
    // pass without having seen a cut.
    QVERIFY2(pieces.size() >= 2, qPrintable(QString::number(pieces.size())));
    QString joined;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // size() counts UTF-16 units, and so does the limit: a character beyond 16 bits weighs
        // two.
        QVERIFY2(pieces[i].size() <= SentenceCutter::LongestSentence,
                 qPrintable(QString::number(pieces[i].size())));
        // A cut at the very first comma would also respect the upper limit, so pieces must reach a
        // third of it. The last piece is exempt, as it holds whatever is left.
        QVERIFY(pieces[i].size() >= SentenceCutter::LongestSentence / 3 || i + 1 == pieces.size());
        if (i + 1 < pieces.size())
            QVERIFY2(pieces[i].endsWith(pieceEnd), qPrintable(pieces[i].right(20)));
        QVERIFY(!pieces[i].front().isLowSurrogate());
        joined += pieces[i];
    }
    // Blanks at the cuts may go, so both sides are compared without any. Everything else must be
    // there once and in its order.
    QString whole = sentence;
    QCOMPARE(joined.remove(u' '), whole.remove(u' '));
}

void TestSentences::writesLinesWithTheirShape()
{
    BookLineWriter writer;
    writer.add({Block::Kind::Heading, 1, QStringLiteral("Capítulo 1")});
    // The tab, and the line break with the blank after it, each come out as one space, so that no
    // book line holds a break of its own.
    writer.add({Block::Kind::Paragraph, 0, QStringLiteral("Era uma vez. Tudo\tacabou\n bem.")});
    writer.add({Block::Kind::Paragraph, 0, QStringLiteral(" \u00AD ")}); // nothing to hear
    writer.add({Block::Kind::Heading, 2, QStringLiteral("Seção um.")});
    writer.add({Block::Kind::Paragraph, 0, QStringLiteral("Só uma.")});
    writer.add({Block::Kind::Heading, 1, QStringLiteral("Capítulo 2")});
    const BookLines book = writer.take();
    QCOMPARE(book.lines, QList<QByteArray>({"Capítulo 1", "Era uma vez.", "Tudo acabou bem.",
                                            "Seção um.", "Só uma.", "Capítulo 2"}));
    QCOMPARE(book.paragraphStarts, std::vector<qint32>({0, 1, 3, 4, 5}));
    QCOMPARE(book.headings, std::vector<qint32>({0, 3, 5}));
    QCOMPARE(book.chapters, std::vector<qint32>({0, 5}));
    QVERIFY(book.startsParagraph(1) && !book.startsParagraph(2));
    QVERIFY(book.isHeading(3) && !book.isChapter(3) && book.isChapter(5));
    // Taking the book empties the writer, so a second take does not give the same lines again.
    QVERIFY(writer.take().lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestSentences)
#include "tst_sentences.moc"
