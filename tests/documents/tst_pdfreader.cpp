// The PDF reader against PDFs that LibreOffice printed from documents written here, each with
// the blocks a listener should hear: running headers and footers, page numbers, a contents
// list, the outline's headings, two columns, hyphenated line ends, paragraphs cut by pages.

#include "documents/pdf/pdfreader.h"
#include "writerdocument.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <stdexcept>

using documents::Block;

namespace QTest {
template <> char* toString(const Block& block)
{
    const char* kind = block.kind == Block::Kind::Heading ? "Heading" : "Paragraph";
    return qstrdup(QStringLiteral("%1 %2: %3").arg(kind).arg(block.level).arg(block.text).toUtf8());
}
} // namespace QTest

namespace {

std::vector<Block> readAll(const QString& path, int workers = 1)
{
    std::vector<Block> blocks;
    documents::readPdf(
        QFile::encodeName(path), [&](const Block& block) { blocks.push_back(block); }, workers);
    return blocks;
}

// Compares block by block, so that a failure names the first block that differs.
void compareBlocks(const std::vector<Block>& actual, const std::vector<Block>& expected)
{
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
        QCOMPARE(actual[i], expected[i]);
    QCOMPARE(actual.size(), expected.size());
}

void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    QVERIFY2(process.waitForFinished(120'000), qPrintable(program + " did not end"));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(program + " failed: " + process.readAllStandardOutput()));
}

// The footers the furniture documents are printed with ("#" the page's number, "##" the pages').
const std::map<QString, std::pair<QString, QString>>& furnitureKinds()
{
    static const std::map<QString, std::pair<QString, QString>> kinds{
        {"bare number", {"Crônicas do Vale", "#"}},
        {"number of pages", {"Crônicas do Vale", "# / ##"}},
        {"dashes", {"Crônicas do Vale", "- # -"}},
        {"Página", {"Crônicas do Vale", "Página #"}},
        {"number in the header", {"Crônicas do Vale, página #", ""}},
        {"number above", {"#", ""}},
    };
    return kinds;
}

} // namespace

class PdfReaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_{QDir::tempPath() + "/tst_pdfreader-XXXXXX"};
    std::map<QString, std::vector<Block>> expected_; // by the PDF's name, without ".pdf"

    QString pdf(const QString& name) const { return folder_.filePath(name + ".pdf"); }

    void write(const QString& name, const WriterDocument& document)
    {
        QFile file(folder_.filePath(name + ".fodt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(document.xml().toUtf8());
        expected_[name] = document.expected();
    }

    // A book of several pages: a contents list, chapters and a section, paragraphs that pages
    // cut, a word hyphenated at a line's end beside a compound word, under a running header and
    // a footer with the page's number.
    void writeBook()
    {
        WriterDocument book;
        book.setHeader(QStringLiteral("O Livro das Marés"));
        book.setFooter(QStringLiteral("Página #"));
        book.contents(QStringLiteral("Sumário"),
                      {QStringLiteral("Capítulo Um"), QStringLiteral("Uma Seção"),
                       QStringLiteral("Capítulo Dois")},
                      {2, 3, 4});
        book.heading(1, QStringLiteral("Capítulo Um"), true);
        book.paragraph(QStringLiteral("Era uma vez um guarda-chuva que vivia na pala-|vra de um "
                                      "poeta esquecido, longe do mar."));
        for (int i = 0; i < 6; ++i)
            book.longParagraph(i, 60 + 25 * i);
        book.heading(2, QStringLiteral("Uma Seção"));
        for (int i = 6; i < 9; ++i)
            book.longParagraph(i, 90);
        book.heading(1, QStringLiteral("Capítulo Dois"), true);
        for (int i = 9; i < 15; ++i)
            book.longParagraph(i, 70 + 20 * (i % 4));
        write(QStringLiteral("book"), book);
    }

    // Paragraphs above, in and below a band of two columns.
    void writeColumns()
    {
        WriterDocument columns;
        columns.heading(1, QStringLiteral("Duas Colunas"));
        columns.longParagraph(1, 50);
        columns.beginColumns();
        for (int i = 2; i < 8; ++i)
            columns.longParagraph(i, 45 + 10 * i);
        columns.endColumns();
        columns.longParagraph(9, 40);
        write(QStringLiteral("columns"), columns);
    }

    void writeFurniture()
    {
        int kind = 0;
        for (const auto& [name, furniture] : furnitureKinds()) {
            WriterDocument document;
            document.setHeader(furniture.first);
            document.setFooter(furniture.second);
            for (int page = 0; page < 4; ++page) {
                if (page > 0)
                    document.pageBreak();
                document.longParagraph(kind + page, 120);
                document.longParagraph(kind + page + 1, 80);
            }
            write(QStringLiteral("furniture %1").arg(++kind), document);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.isValid());
        for (const char* tool : {"soffice", "qpdf"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        writeBook();
        writeColumns();
        writeFurniture();
        QStringList arguments{"-env:UserInstallation=file://" + folder_.filePath("profile"),
                              "--headless",
                              "--convert-to",
                              "pdf",
                              "--outdir",
                              folder_.path()};
        for (const auto& entry : expected_)
            arguments << folder_.filePath(entry.first + ".fodt");
        run(QStringLiteral("soffice"), arguments);
        // Locked for reading, and locked only against changes (it opens without a password).
        run(QStringLiteral("qpdf"),
            {"--encrypt", "leitor", "dono", "256", "--", pdf("book"), pdf("locked")});
        run(QStringLiteral("qpdf"), {"--encrypt", "", "dono", "256", "--modify=none", "--",
                                     pdf("book"), pdf("restricted")});
    }

    // The whole book, block by block: the contents list's titles without leaders or page
    // numbers and not taken for headings, the outline's headings at their places, the header
    // and footers gone, the hyphenated word whole and the compound kept, the paragraphs that
    // pages cut whole again. The same where workers are asked for (the book is too short to
    // share out), and for a PDF with owner restrictions.
    void readsTheBookAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("workers");
        QTest::newRow("one worker") << "book" << 1;
        QTest::newRow("two workers") << "book" << 2;
        QTest::newRow("restricted, no password") << "restricted" << 1;
    }
    void readsTheBookAsWritten()
    {
        QFETCH(QString, name);
        QFETCH(int, workers);
        compareBlocks(readAll(pdf(name), workers), expected_.at("book"));
    }

    void readsColumnsOneAfterTheOther()
    {
        compareBlocks(readAll(pdf("columns")), expected_.at("columns"));
    }

    // Running headers and footers of each kind, with the page numbers in them, are left out.
    void leavesOutFurniture_data()
    {
        QTest::addColumn<QString>("name");
        int kind = 0;
        for (const auto& entry : furnitureKinds())
            QTest::newRow(qPrintable(entry.first)) << QStringLiteral("furniture %1").arg(++kind);
    }
    void leavesOutFurniture()
    {
        QFETCH(QString, name);
        compareBlocks(readAll(pdf(name)), expected_.at(name));
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // written to the file; empty: the book's start
        QTest::addColumn<bool>("protectedContent");
        QTest::newRow("password") << "locked" << QByteArray() << true;
        QTest::newRow("truncated") << "truncated" << QByteArray() << false;
        QTest::newRow("not a PDF") << "text" << QByteArray("Era uma vez.\n") << false;
        QTest::newRow("empty") << "empty" << QByteArray("\n") << false;
        QTest::newRow("only the signature")
            << "signature" << QByteArray("%PDF-1.7\n%%EOF\n") << false;
        QTest::newRow("missing") << "missing" << QByteArray() << false;
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, protectedContent);
        if (name == "truncated" || !content.isEmpty()) {
            QFile book(pdf("book"));
            QVERIFY(book.open(QIODevice::ReadOnly));
            QFile file(pdf(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.isEmpty() ? book.read(book.size() / 2) : content);
        }
        try {
            readAll(pdf(name));
            QFAIL("read without an error");
        } catch (const documents::DocumentError& error) {
            QCOMPARE(error.protectedContent(), protectedContent);
            QVERIFY2(QString::fromUtf8(error.what()).contains(pdf(name)), error.what());
        }
    }

    // A sink that fails stops the reading at once, and its failure comes out unchanged.
    void stopsWhereTheSinkFails_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("one worker") << 1;
        QTest::newRow("three workers") << 3;
    }
    void stopsWhereTheSinkFails()
    {
        QFETCH(int, workers);
        int blocks = 0;
        const auto failing = [&](const Block&) {
            if (++blocks == 2)
                throw std::logic_error("the listener closed the book");
        };
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, documents::readPdf(QFile::encodeName(pdf("book")), failing, workers));
        QCOMPARE(blocks, 2);
    }
};

QTEST_GUILESS_MAIN(PdfReaderTest)
#include "tst_pdfreader.moc"
