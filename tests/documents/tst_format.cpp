// Formats known by content, never by name: files written by pandoc and Python's zipfile, each
// under a name that says nothing (or the wrong thing).

#include "documents/format.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using documents::Format;

// Lets a Format be stored in the table's "format" column and fetched again by metatype.
Q_DECLARE_METATYPE(documents::Format)

class TestFormat : public QObject {
    Q_OBJECT

private slots:
    void knowsByContent_data();
    void knowsByContent();

private:
    QTemporaryDir folder_;
};

// Each row is a shell program run in an empty folder, and the format expected of the "arquivo" it
// leaves there.
void TestFormat::knowsByContent_data()
{
    QTest::addColumn<QString>("program"); // a shell command that writes the file "arquivo"
    QTest::addColumn<Format>("format");
    // The doubled backslashes leave "\n" for the shell's printf to turn into line ends. The
    // closing "&&" stops the row if the source could not be written.
    const QString source = QStringLiteral("printf '# Título\\n\\nTexto.\\n' > livro.md && ");
    // pandoc chooses what to write by the extension, so the book is made as x.epub and then
    // renamed to lose it.
    QTest::newRow("EPUB 3") << source +
                                   QStringLiteral("pandoc -o x.epub livro.md && mv x.epub arquivo")
                            << Format::Epub;
    QTest::newRow("EPUB 2") << source +
                                   QStringLiteral(
                                       "pandoc -t epub2 -o x.epub livro.md && mv x.epub arquivo")
                            << Format::Epub;
    // With no extension to go by, pandoc writes HTML; -s makes it a whole page. The next row
    // leaves -s out, and a fragment without the page around it counts as plain text.
    QTest::newRow("HTML") << source + QStringLiteral("pandoc -s -o arquivo livro.md")
                          << Format::Html;
    QTest::newRow("HTML fragment")
        << source + QStringLiteral("pandoc -t html -o arquivo livro.md") << Format::PlainText;
    // The octal bytes are the UTF-8 byte order mark. The mark, a comment and an upper-case tag
    // must not hide the HTML.
    QTest::newRow("tag soup with a byte order mark")
        << QStringLiteral("printf '\\357\\273\\277<!-- x -->\\n<HTML><p>Oi' > arquivo")
        << Format::Html;
    QTest::newRow("FB2") << source + QStringLiteral("pandoc -o x.fb2 livro.md && mv x.fb2 arquivo")
                         << Format::Fb2;
    QTest::newRow("plain text") << source + QStringLiteral("mv livro.md arquivo")
                                << Format::PlainText;
    // printf turns "%%" into one "%", so the PDF header starts at byte 5, after "lixo" and its
    // line end.
    QTest::newRow("PDF after junk")
        << QStringLiteral("printf 'lixo\\n%%PDF-1.7\\n' > arquivo") << Format::Pdf;
    // The header starts at byte 1100, beyond the first 1024.
    QTest::newRow("%PDF- past the first kilobyte")
        << QStringLiteral("head -c 1100 /dev/zero | tr '\\0' a > arquivo && "
                          "printf '%%PDF-1.7' >> arquivo")
        << Format::PlainText;
    // %1 takes the body of the "with" block, so each line put there begins with one blank. The
    // program stands in double quotes for the shell, hence the single quotes within it.
    const QString zip = QStringLiteral("python3 -c \"import zipfile\nwith zipfile.ZipFile("
                                       "'arquivo', 'w', zipfile.ZIP_DEFLATED) as z:\n%1\"");
    QTest::newRow("ODT")
        << zip.arg(
               QStringLiteral(" z.writestr('mimetype', 'application/vnd.oasis.opendocument.text')\n"
                              " z.writestr('content.xml', '<x/>')"))
        << Format::Odt;
    QTest::newRow("DOCX") << zip.arg(QStringLiteral(" z.writestr('[Content_Types].xml', '<x/>')\n"
                                                    " z.writestr('word/document.xml', '<x/>')"))
                          << Format::Docx;
    // The container is accepted one folder down, but not two, as the next row shows.
    QTest::newRow("EPUB without mimetype, one folder down")
        << zip.arg(QStringLiteral(" z.writestr('livro/META-INF/container.xml', '<x/>')"))
        << Format::Epub;
    QTest::newRow("container two folders down")
        << zip.arg(QStringLiteral(" z.writestr('a/b/META-INF/container.xml', '<x/>')"))
        << Format::PlainText;
    QTest::newRow("a zip of other things")
        << zip.arg(QStringLiteral(" z.writestr('notas.txt', 'oi')")) << Format::PlainText;
    // A zip keeps its list of entries at its end, which the cut to 200 bytes loses, so the start
    // of the file has to be enough.
    QTest::newRow("a damaged EPUB")
        << source + QStringLiteral("pandoc -o x.epub livro.md && head -c 200 x.epub > arquivo")
        << Format::Epub;
    // The four bytes that open a zip entry do not make a book by themselves.
    QTest::newRow("a damaged zip")
        << QStringLiteral("printf 'PK\\003\\004lixo' > arquivo") << Format::PlainText;
}

// A new folder for each row keeps one row's "arquivo" from being taken for another's.
void TestFormat::knowsByContent()
{
    QFETCH(QString, program);
    QFETCH(Format, format);
    QTemporaryDir folder;
    QProcess shell;
    shell.setWorkingDirectory(folder.path());
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), program});
    QVERIFY(shell.waitForFinished(60000));
    // A failed step in an "&&" chain shows here, with the shell's own message, rather than as a
    // wrong format below.
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("arquivo")));
    QCOMPARE(documents::detectFormat(path), format);
}

QTEST_GUILESS_MAIN(TestFormat)
#include "tst_format.moc"
