// Plain texts read as books: paragraphs joined across their lines, and the chapter headings a
// text marks plainly found among lines that only look like them.

#include "documents/text/textbook.h"

#include <QTest>

using documents::Block;

class TestTextBook : public QObject {
    Q_OBJECT

private slots:
    void readsParagraphsAndHeadings_data();
    void readsParagraphsAndHeadings();
};

void TestTextBook::readsParagraphsAndHeadings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("blocks"); // "# x" a level 1 heading, "## x" level 2
    // A single line break joins with a space and an empty line separates, with either kind of line
    // ending. Doubled blanks shrink to one, and the empty lines at the end add no paragraph.
    QTest::newRow("paragraphs by empty lines")
        << QStringLiteral("Era uma vez\num rei.\r\n\r\nFim  da\nhistória.\n\n\n")
        << QStringList{"Era uma vez um rei.", "Fim da história."};
    // With no empty line in the whole text, every line is a paragraph of its own, and a chapter
    // line is a heading without empty lines around it.
    QTest::newRow("a line to each paragraph without empty lines")
        << QStringLiteral("Primeira linha.\nSegunda linha.\nCapítulo 2\nTerceira.")
        << QStringList{"Primeira linha.", "Segunda linha.", "# Capítulo 2", "Terceira."};
    // Capitals, a missing accent, a number in words, English and Roman numerals, alone or before a
    // title, all give level 1.
    QTest::newRow("headings alone between empty lines")
        << QStringLiteral("CAPÍTULO I\n\nTexto.\n\nCapitulo 2 - A volta\n\nMais.\n\nParte "
                          "Segunda\n\nLivro 3\n\nChapter One\n\nXIV\n\nIV. A partida\n\nFim.")
        << QStringList{"# CAPÍTULO I",    "Texto.",    "# Capitulo 2 - A volta", "Mais.",
                       "# Parte Segunda", "# Livro 3", "# Chapter One",          "# XIV",
                       "# IV. A partida", "Fim."};
    QTest::newRow("what only looks like a heading")
        << (QStringLiteral("Capítulo 3 começa aqui e a linha segue\nno parágrafo.\n\n"
                           "Partes do corpo\n\nIVONE\n\nI am\n\nCapítulo ") +
            QStringLiteral("longo ").repeated(20) + QStringLiteral("\n\nfim"))
        << QStringList{
               "Capítulo 3 começa aqui e a linha segue no parágrafo.",
               "Partes do corpo",
               "IVONE",
               "I am",
               (QStringLiteral("Capítulo ") + QStringLiteral("longo ").repeated(20)).trimmed(),
               "fim"};
    // Closing signs are dropped, a heading needs no empty line below it, four signs give level 3,
    // and a sign without a blank after it stays text.
    QTest::newRow("Markdown headings")
        << QStringLiteral("# Título #\nTexto logo abaixo.\n\n## Seção\n\n#### Funda\n\n#semespaço")
        << QStringList{"# Título", "Texto logo abaixo.", "## Seção", "### Funda", "#semespaço"};
    QTest::newRow("nothing") << QStringLiteral(" \n\t\n") << QStringList{};
}

void TestTextBook::readsParagraphsAndHeadings()
{
    QFETCH(QString, text);
    QFETCH(QStringList, blocks);
    QStringList actual;
    documents::readTextBook(text, [&](const Block& block) {
        // The level is written as that many signs, so level 2 gives "## Seção". Paragraphs are
        // kept as they come, which lets "#semespaço" show that it was not taken for a heading.
        actual << (block.kind == Block::Kind::Heading
                       ? QString(block.level, u'#') + u' ' + block.text
                       : block.text);
    });
    QCOMPARE(actual, blocks);
}

QTEST_GUILESS_MAIN(TestTextBook)
#include "tst_textbook.moc"
