// Books written by pandoc from one Portuguese source text, as EPUB 3, EPUB 2, HTML and FB2, read
// into lines and checked against the source's sentences, headings and shape; EPUBs broken the
// ways books in the wild are still read; locked, hostile and mislabelled files are refused.

#include "documents/epub/epubbook.h"
#include "documents/fb2/fb2book.h"
#include "documents/html/htmlbook.h"
#include "documents/sentences/booklines.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using documents::Block;
using documents::BookInfo;
using documents::BookLines;
using documents::DocumentError;

namespace {

// Each piece tests something: the dots of "Sr.", "Dra.", "p.", "Prof." and "1.234,56" must not end
// a sentence, the first paragraph wraps within a sentence, and there are a note, a list, a table,
// a picture and two heading levels. The header gives the title and language that
// readsWhatPandocWrites() compares. expectedLines() repeats the text by hand, so a change here
// needs the same change there.
const char* const Source = R"(---
title: A Casa Amarela
lang: pt-BR
---

# Capítulo 1

O Sr. Silva chegou à casa às 3,5 horas. Pagou R$ 1.234,56 pelo aluguel[^1]. A Dra. Ana
esperava na p. 12 do jornal.

Era uma tarde quente... Ninguém falou.

- Primeiro item da lista.
- Segundo item, com vírgula.

| Nome | Idade |
|------|-------|
| Ana  | 30    |

![Uma casa amarela com janelas azuis](casa.png)

## A sala

— Vamos entrar? — perguntou ela. — Sim! — respondeu o Prof. Lima.

# Capítulo 2

Fim da história etc. e tal. Todos dormiram.

[^1]: O aluguel subiu em 2023.
)";

// A line as the source text says it should be heard: a heading (and its level), a paragraph's
// first sentence, or a sentence that goes on with its paragraph.
struct Line {
    enum Kind { Chapter, Section, Starts, Continues } kind;
    QString text;
};

} // namespace

// Lets QList<Line> be a column of test data. The macro specialises a Qt template and must stand at
// global scope, hence the break in the unnamed namespace.
Q_DECLARE_METATYPE(Line)

namespace {

enum class NotePlace { AfterItsChapter, AtTheEnd };

// What the source says, with what each format adds of its own: the title page, the note's
// place and mark, a list's bullets. pandoc writes the source's "..." as one character, "…".
QList<Line> expectedLines(bool titleHeading, NotePlace notes, const QString& noteMark,
                          const QString& bullet, bool secondHeading = true)
{
    // Built in reading order, since checkLines() takes a line's index as its position in the book.
    // For EPUB 3 it comes to 21 lines: the title at 0, the two chapters at 1 and 18, the section
    // at 14 and the note at 17.
    QList<Line> lines;
    if (titleHeading)
        lines << Line{Line::Chapter, QStringLiteral("A Casa Amarela")};
    // The note's reference leaves no trace in the sentence about the rent, each table cell is a
    // paragraph by itself, and the picture is heard through its description.
    lines << Line{Line::Chapter, QStringLiteral("Capítulo 1")}
          << Line{Line::Starts, QStringLiteral("O Sr. Silva chegou à casa às 3,5 horas.")}
          << Line{Line::Continues, QStringLiteral("Pagou R$ 1.234,56 pelo aluguel.")}
          << Line{Line::Continues, QStringLiteral("A Dra. Ana esperava na p. 12 do jornal.")}
          << Line{Line::Starts, QStringLiteral("Era uma tarde quente…")}
          << Line{Line::Continues, QStringLiteral("Ninguém falou.")}
          << Line{Line::Starts, bullet + QStringLiteral("Primeiro item da lista.")}
          << Line{Line::Starts, bullet + QStringLiteral("Segundo item, com vírgula.")}
          << Line{Line::Starts, QStringLiteral("Nome")}
          << Line{Line::Starts, QStringLiteral("Idade")}
          << Line{Line::Starts, QStringLiteral("Ana")} << Line{Line::Starts, QStringLiteral("30")}
          << Line{Line::Starts, QStringLiteral("Uma casa amarela com janelas azuis")}
          << Line{Line::Section, QStringLiteral("A sala")}
          << Line{Line::Starts, QStringLiteral("— Vamos entrar? — perguntou ela.")}
          << Line{Line::Continues, QStringLiteral("— Sim! — respondeu o Prof. Lima.")};
    const Line note{Line::Starts, noteMark + QStringLiteral("O aluguel subiu em 2023.")};
    if (notes == NotePlace::AfterItsChapter)
        lines << note;
    // Left out for the EPUB whose second chapter has lost its heading and whose contents can't
    // supply one. The later lines then move up by one, and the chapter's first sentence still
    // starts a paragraph.
    if (secondHeading)
        lines << Line{Line::Chapter, QStringLiteral("Capítulo 2")};
    lines << Line{Line::Starts, QStringLiteral("Fim da história etc. e tal.")}
          << Line{Line::Continues, QStringLiteral("Todos dormiram.")};
    if (notes == NotePlace::AtTheEnd)
        lines << note;
    return lines;
}

void checkLines(const BookLines& book, const QList<Line>& expected)
{
    QStringList actual;
    for (const QByteArray& line : book.lines)
        actual << QString::fromUtf8(line);
    QStringList texts;
    std::vector<qint32> starts, headings, chapters;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        texts << expected[i].text;
        // Headings count as paragraph starts too, and chapters as headings, so the three lists
        // nest. For the EPUB 3 lines, headings are 0, 1, 14 and 18, chapters 0, 1 and 18, while 3,
        // 4, 6, 16 and 20 are missing from the starts.
        if (expected[i].kind != Line::Continues)
            starts.push_back(qint32(i));
        if (expected[i].kind == Line::Chapter || expected[i].kind == Line::Section)
            headings.push_back(qint32(i));
        if (expected[i].kind == Line::Chapter)
            chapters.push_back(qint32(i));
    }
    // As one text, so that a failure shows where the lines part.
    QCOMPARE(actual.join(u'\n'), texts.join(u'\n'));
    QCOMPARE(book.paragraphStarts, starts);
    QCOMPARE(book.headings, headings);
    QCOMPARE(book.chapters, chapters);
}

void run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    // Lets the Python programs and pandoc name their files without a folder, and pandoc find
    // casa.png.
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    QVERIFY2(process.waitForFinished(120000), qPrintable(program + QStringLiteral(" did not end")));
    // After a crash exitCode() means nothing, so the exit status is asked first.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
}

// Rewrites the EPUB `from` into `to` with Python's zipfile, entry by entry: `change` is the
// body of `def change(name, data)`, which returns the entries to write in its place as a list
// of (name, data); `extra` adds entries at the end.
const char* const RewriteEpub = R"(import sys, zipfile
def change(name, data):
%1
def extra():
%2
with zipfile.ZipFile(sys.argv[1]) as source, zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as book:
    for info in source.infolist():
        for name, data in change(info.filename, source.read(info.filename)):
            book.writestr(name, data)
    for name, data in extra():
        book.writestr(name, data)
)";

// Joins the two halves under test: the reader hands its blocks over one at a time, and the writer
// turns them into lines. As a template it needs only info() and read() of a book, not a common
// base class, and the const reference also accepts the temporaries of refusesWhatCannotBeRead(). A
// DocumentError from read() passes through to the caller.
template <typename Book> BookLines linesOf(const Book& book)
{
    documents::BookLineWriter writer(book.info().language);
    const_cast<Book&>(book).read([&](const Block& block) { writer.add(block); });
    return writer.take();
}

} // namespace

// The slots share one folder and depend on initTestCase(), which Qt Test runs first: it makes the
// four books that later rows read, rewrite or hand to the wrong reader. Both python3 and pandoc
// must be on the path.
class TestBooks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsWhatPandocWrites_data();
    void readsWhatPandocWrites();
    void readsBrokenEpubs_data();
    void readsBrokenEpubs();
    void refusesWhatCannotBeRead_data();
    void refusesWhatCannotBeRead();

private:
    QString path(const QString& name) const { return folder_.filePath(name); }
    // The arguments change and extra are Python function bodies and must carry their own indent of
    // four spaces.
    QString rewrite(const QString& name, const QString& change, const QString& extra);

    QTemporaryDir folder_;
};

void TestBooks::initTestCase()
{
    // A failure in this slot makes Qt Test skip the test functions, which could not work without
    // the books.
    QVERIFY(folder_.isValid());
    QFile source(path(QStringLiteral("livro.md")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write(Source);
    source.close();
    // A one-pixel picture, for the image whose text is read.
    run(QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import base64; open('casa.png', 'wb').write(base64.b64decode("
                        "'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgAB"
                        "SK+kcQAAAABJRU5ErkJggg=='))")},
        folder_.path());
    // The format is given by -t because both EPUB versions end in .epub. With -s pandoc writes a
    // whole document, with the header that holds the title and language, instead of a bare
    // fragment.
    for (const auto& [target, file] :
         {std::pair{"epub3", "livro.epub"}, std::pair{"epub2", "livro2.epub"},
          std::pair{"html", "livro.html"}, std::pair{"fb2", "livro.fb2"}})
        run(QStringLiteral("pandoc"),
            {QStringLiteral("-s"), QStringLiteral("-t"), QString::fromLatin1(target),
             QStringLiteral("-o"), QString::fromLatin1(file), QStringLiteral("livro.md")},
            folder_.path());
}

QString TestBooks::rewrite(const QString& name, const QString& change, const QString& extra)
{
    const QString to = path(name);
    // Filling both places in one arg() call matters: a %1 or %2 inside the inserted Python is then
    // left alone. The EPUB 3 is the source and stays as it was, so rewrites don't build on one
    // another.
    run(QStringLiteral("python3"),
        {QStringLiteral("-c"), QString::fromLatin1(RewriteEpub).arg(change, extra),
         path(QStringLiteral("livro.epub")), to},
        folder_.path());
    return to;
}

void TestBooks::readsWhatPandocWrites_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<Line>>("expected");
    QTest::addColumn<QString>("language");
    const QString none;
    QTest::newRow("EPUB 3") << QStringLiteral("livro.epub")
                            << expectedLines(true, NotePlace::AfterItsChapter, none, none)
                            << QStringLiteral("pt-BR");
    QTest::newRow("EPUB 2") << QStringLiteral("livro2.epub")
                            << expectedLines(true, NotePlace::AfterItsChapter, none, none)
                            << QStringLiteral("pt-BR");
    // The page's banner, where pandoc puts the title, is left out.
    QTest::newRow("HTML") << QStringLiteral("livro.html")
                          << expectedLines(false, NotePlace::AtTheEnd, none, none)
                          << QStringLiteral("pt-BR");
    // Here the note's number and the bullets are text to be read, and the language comes without
    // its region.
    QTest::newRow("FB2") << QStringLiteral("livro.fb2")
                         << expectedLines(true, NotePlace::AtTheEnd, QStringLiteral("1 "),
                                          QStringLiteral("• "))
                         << QStringLiteral("pt");
}

void TestBooks::readsWhatPandocWrites()
{
    QFETCH(QString, file);
    QFETCH(QList<Line>, expected);
    QFETCH(QString, language);
    const QByteArray name = QFile::encodeName(path(file));
    BookInfo info;
    BookLines lines;
    // The three readers are separate types, so each branch builds its own and keeps the results in
    // variables that outlive it.
    if (file.endsWith(QLatin1String(".epub"))) {
        const documents::EpubBook book(name);
        info = book.info();
        lines = linesOf(book);
    } else if (file.endsWith(QLatin1String(".html"))) {
        const documents::HtmlBook book(name);
        info = book.info();
        lines = linesOf(book);
    } else {
        const documents::Fb2Book book(name);
        info = book.info();
        lines = linesOf(book);
    }
    QCOMPARE(info.title, QStringLiteral("A Casa Amarela"));
    QCOMPARE(info.language, language);
    checkLines(lines, expected);
}

void TestBooks::readsBrokenEpubs_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QList<Line>>("expected");
    // What the undamaged EPUB 3 gives. Every row but the one that loses both a heading and its
    // contents entry expects exactly this, as the damage must not cost a line.
    const QList<Line> whole = expectedLines(true, NotePlace::AfterItsChapter, {}, {});
    const QString keep = QStringLiteral("    return [(name, data)]");
    const QString nothing = QStringLiteral("    return []");
    // EPUB wants this entry first in the archive; this row removes it and the next one puts it
    // back at the end, so the reader can't rely on it.
    QTest::newRow("no mimetype") << QStringLiteral(
                                        "    return [] if name == 'mimetype' else [(name, data)]")
                                 << nothing << whole;
    QTest::newRow("mimetype last")
        << QStringLiteral("    return [] if name == 'mimetype' else [(name, data)]")
        << QStringLiteral("    return [('mimetype', 'application/epub+zip')]") << whole;
    // The prefix goes on every entry, META-INF/container.xml included, so the container is no
    // longer at the archive's root and the paths in it are off by one folder.
    QTest::newRow("the book one folder down")
        << QStringLiteral("    return [('livro/' + name, data)]") << nothing << whole;
    // Names and the references to them are changed together, so the links still hold and only the
    // extension is unusual.
    QTest::newRow("XHTML named .html")
        << QStringLiteral("    data = data.replace(b'.xhtml', b'.html')\n"
                          "    return [(name.replace('.xhtml', '.html'), data)]")
        << nothing << whole;
    // With no way to its documents, the contents no longer names the second chapter, whose
    // heading is gone: the book is read all the same, by its spine.
    QTest::newRow("a contents that points nowhere")
        << QStringLiteral("    if name.endswith(('nav.xhtml', 'toc.ncx')):\n"
                          "        data = data.replace(b'text/', b'nowhere/')\n"
                          "    if name.endswith('ch002.xhtml'):\n"
                          "        data = data.replace(b'<h1 data-number=\"2\">Cap\\xc3\\xadtulo "
                          "2</h1>', b'')\n"
                          "    return [(name, data)]")
        << nothing << expectedLines(true, NotePlace::AfterItsChapter, {}, {}, false);
    // A chapter without its own heading gets the contents' title for it.
    QTest::newRow("a chapter without its heading")
        << QStringLiteral("    if name.endswith('ch002.xhtml'):\n"
                          "        data = data.replace(b'<h1 data-number=\"2\">Cap\\xc3\\xadtulo "
                          "2</h1>', b'')\n"
                          "    return [(name, data)]")
        << nothing << whole;
    // An encryption.xml by itself must not lock the book: this one names the font embedding
    // algorithm and a font, while the DRM row below names a cipher and a chapter.
    QTest::newRow("obfuscated fonts are not DRM")
        << keep
        << QStringLiteral(
               "    return [('META-INF/encryption.xml', '<encryption "
               "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
               "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
               "<enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/>"
               "<enc:CipherData><enc:CipherReference URI=\"EPUB/fonts/a.ttf\"/></enc:CipherData>"
               "</enc:EncryptedData></encryption>')]")
        << whole;
}

void TestBooks::readsBrokenEpubs()
{
    QFETCH(QString, change);
    QFETCH(QString, extra);
    QFETCH(QList<Line>, expected);
    // Named after the row, as in "no-mimetype.epub", so that no row overwrites another's book.
    const QString file = rewrite(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') +
                                     QStringLiteral(".epub"),
                                 change, extra);
    const documents::EpubBook book(QFile::encodeName(file));
    QCOMPARE(book.info().title, QStringLiteral("A Casa Amarela"));
    checkLines(linesOf(book), expected);
}

void TestBooks::refusesWhatCannotBeRead_data()
{
    // The reader column picks the class to try, whatever the file is called: livro.md goes to all
    // three. The reason is a piece of the error message that tells this refusal from others.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("protectedContent");
    QTest::addColumn<QString>("reason");
    const QString keep = QStringLiteral("    return [(name, data)]");
    // The chapter's bytes aren't really encrypted; naming it in encryption.xml is enough. This is
    // also the one row that expects protectedContent.
    QTest::newRow("EPUB locked by DRM")
        << rewrite(
               QStringLiteral("drm.epub"), keep,
               QStringLiteral("    return [('META-INF/encryption.xml', '<encryption "
                              "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                              "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                              "<enc:EncryptionMethod "
                              "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
                              "<enc:CipherData><enc:CipherReference URI=\"EPUB/text/ch001.xhtml\"/>"
                              "</enc:CipherData></enc:EncryptedData></encryption>')]"))
        << QStringLiteral("epub") << true << QStringLiteral("DRM");
    // Each entity from b to i holds ten of the one before, eight steps in all, so the single
    // reference to i in the body would expand to 100,000,000 copies of a's text. The reader must
    // refuse the file with an error about its entities.
    const QString laughs = QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE html [\n<!ENTITY a \"hahahahahahahahahaha\">\n"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;"
        "&b;&b;\">\n<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n<!ENTITY e \"&d;&d;&d;&d;"
        "&d;&d;&d;&d;&d;&d;\">\n<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n<!ENTITY g "
        "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n"
        "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n]>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>&i;</p></body></html>\n");
    // Replaces the first chapter and leaves the rest whole, so the refusal can be put down to that
    // chapter. The triple quotes let the XML keep its own double quotes and line breaks inside the
    // Python program.
    QTest::newRow("billion laughs in an EPUB")
        << rewrite(QStringLiteral("laughs.epub"),
                   QStringLiteral("    if name.endswith('ch001.xhtml'):\n"
                                  "        data = '''%1'''\n"
                                  "    return [(name, data)]")
                       .arg(laughs),
                   QStringLiteral("    return []"))
        << QStringLiteral("epub") << false << QStringLiteral("entities");
    QFile html(path(QStringLiteral("laughs.html")));
    QVERIFY(html.open(QIODevice::WriteOnly));
    html.write(laughs.toUtf8());
    html.close();
    QTest::newRow("billion laughs in HTML")
        << html.fileName() << QStringLiteral("html") << false << QStringLiteral("entities");
    // A sound zip, but with every entry of the book dropped it has no META-INF/container.xml to
    // lead to one.
    QTest::newRow("a zip named .epub that is no book")
        << rewrite(QStringLiteral("nobook.epub"), QStringLiteral("    return []"),
                   QStringLiteral("    return [('notas.txt', 'Nada aqui.')]"))
        << QStringLiteral("epub") << false << QStringLiteral("container");
    // This and the rows below don't rename anything: the reader column does what a wrong extension
    // would, and the file must be refused by its content.
    QTest::newRow("a text named .epub") << path(QStringLiteral("livro.md"))
                                        << QStringLiteral("epub") << false << QStringLiteral("zip");
    QTest::newRow("a text named .fb2") << path(QStringLiteral("livro.md")) << QStringLiteral("fb2")
                                       << false << QStringLiteral("FictionBook");
    QTest::newRow("HTML named .fb2") << path(QStringLiteral("livro.html")) << QStringLiteral("fb2")
                                     << false << QStringLiteral("FictionBook");
    QTest::newRow("a text named .html")
        << path(QStringLiteral("livro.md")) << QStringLiteral("html") << false
        << QStringLiteral("HTML");
    QTest::newRow("an EPUB named .html")
        << path(QStringLiteral("livro.epub")) << QStringLiteral("html") << false
        << QStringLiteral("HTML");
}

void TestBooks::refusesWhatCannotBeRead()
{
    QFETCH(QString, file);
    QFETCH(QString, reader);
    QFETCH(bool, protectedContent);
    QFETCH(QString, reason);
    const QByteArray name = QFile::encodeName(file);
    try {
        // The constructor and the reading stand in one expression, since either may be the one to
        // throw; the temporary book lives until linesOf() returns.
        if (reader == u"epub")
            linesOf(documents::EpubBook(name));
        else if (reader == u"html")
            linesOf(documents::HtmlBook(name));
        else
            linesOf(documents::Fb2Book(name));
        // Reached if nothing was thrown; QFAIL doesn't throw a DocumentError, so the handler below
        // can't take it for a refusal.
        QFAIL("the file was read as a book");
    } catch (const DocumentError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(reason), error.what());
        QCOMPARE(error.protectedContent(), protectedContent);
    }
}

QTEST_GUILESS_MAIN(TestBooks)
#include "tst_books.moc"
