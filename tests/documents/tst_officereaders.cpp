// The DOCX and ODT readers against documents that pandoc and LibreOffice write from one
// Portuguese source each, against those documents broken with Python's zipfile, and against
// password-protected ones.

#include "documents/office/officereaders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using documents::Block;

namespace {

// A title, chapters and a section, a hard line break and an emphasis across runs, a footnote
// in the middle of a chapter, a list, a table and a third-level heading.
const char PandocSource[] = R"(---
title: O Livro de Teste
---

# Capítulo um

Era uma vez uma *menina* muito\
curiosa.[^1]

Ela morava perto do rio.

## Uma seção

- Primeiro item
- Segundo item

| Nome | Idade |
|------|-------|
| Ana  | 7     |

### Um detalhe

Texto do detalhe.

# Capítulo dois

Fim da história.

[^1]: Uma nota de rodapé.
)";

// What pandoc cannot write: a tracked deletion and insertion, a text box (which LibreOffice's
// DOCX holds twice, for new and old readers), an endnote, tabs, runs of spaces, line breaks.
const char LibreOfficeSource[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.3"
 office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Revisões</dc:title></office:meta>
<office:body><office:text>
<text:tracked-changes>
 <text:changed-region text:id="c1"><text:deletion><office:change-info><dc:creator>Ana</dc:creator>
  <dc:date>2024-01-01T10:00:00</dc:date></office:change-info><text:p>texto apagado </text:p>
 </text:deletion></text:changed-region>
 <text:changed-region text:id="c2"><text:insertion><office:change-info><dc:creator>Ana</dc:creator>
  <dc:date>2024-01-01T10:00:00</dc:date></office:change-info></text:insertion></text:changed-region>
</text:tracked-changes>
<text:h text:outline-level="1">Capítulo revisto</text:h>
<text:p>Antes <text:change text:change-id="c1"/>depois<text:change-start text:change-id="c2"/> e
 inserido<text:change-end text:change-id="c2"/>.</text:p>
<text:p>Com caixa<draw:frame draw:name="Caixa" text:anchor-type="as-char" svg:width="5cm"
 svg:height="2cm"><draw:text-box><text:p>Texto da caixa.</text:p></draw:text-box></draw:frame>
 no meio.</text:p>
<text:p>Nota no fim<text:note text:id="e1" text:note-class="endnote"><text:note-citation>i
 </text:note-citation><text:note-body><text:p>Uma nota de fim.</text:p></text:note-body>
 </text:note> do texto.</text:p>
<text:h text:outline-level="5">Nível fundo</text:h>
<text:p>Última<text:tab/>linha<text:s text:c="3"/>com<text:line-break/>quebra.</text:p>
</office:text></office:body></office:document>
)";

// The blocks as "H1 text" for headings and "P text" for paragraphs, one a line, so that a
// difference shows as words.
QString described(const QList<Block>& blocks)
{
    QStringList lines;
    for (const Block& block : blocks)
        lines.append(block.kind == Block::Kind::Heading
                         ? QStringLiteral("H%1 %2").arg(block.level).arg(block.text)
                         : QStringLiteral("P ") + block.text);
    return lines.join(QLatin1Char('\n'));
}

const QStringList PandocBlocks = {
    QStringLiteral("H1 O Livro de Teste"),
    QStringLiteral("H1 Capítulo um"),
    QStringLiteral("P Era uma vez uma menina muito curiosa."),
    QStringLiteral("P Uma nota de rodapé."),
    QStringLiteral("P Ela morava perto do rio."),
    QStringLiteral("H2 Uma seção"),
    QStringLiteral("P Primeiro item"),
    QStringLiteral("P Segundo item"),
    QStringLiteral("P Nome"),
    QStringLiteral("P Idade"),
    QStringLiteral("P Ana"),
    QStringLiteral("P 7"),
    QStringLiteral("H3 Um detalhe"),
    QStringLiteral("P Texto do detalhe."),
    QStringLiteral("H1 Capítulo dois"),
    QStringLiteral("P Fim da história."),
};

const QStringList LibreOfficeBlocks = {
    QStringLiteral("H1 Capítulo revisto"),     QStringLiteral("P Antes depois e inserido."),
    QStringLiteral("P Com caixa no meio."),    QStringLiteral("P Texto da caixa."),
    QStringLiteral("P Nota no fim do texto."), QStringLiteral("P Uma nota de fim."),
    QStringLiteral("H3 Nível fundo"),          QStringLiteral("P Última linha com quebra."),
};

void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    QVERIFY2(process.waitForFinished(120000), qPrintable(program + QStringLiteral(" did not end")));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Copies a package with one entry's text changed by a Python expression on `text`.
void editEntry(const QString& from, const QString& to, const QString& entry,
               const QString& expression)
{
    run(QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile\n"
             "source, target, entry = sys.argv[1:4]\n"
             "with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, 'w') as new:\n"
             "    for item in old.infolist():\n"
             "        data = old.read(item)\n"
             "        if item.filename == entry:\n"
             "            text = data.decode()\n"
             "            data = (%1).encode()\n"
             "        new.writestr(item, data)\n")
             .arg(expression),
         from, to, entry});
}

// An OLE compound file of one directory sector naming the streams given (all empty), as Word's
// binary documents and the password-protected DOCX that Word and LibreOffice write are.
void writeCompoundFile(const QString& path, const QStringList& streams)
{
    const QString program = QStringLiteral(
        "import struct, sys\n"
        "names = ['Root Entry'] + sys.argv[2:]\n"
        "none, end, fat_sector = 0xffffffff, 0xfffffffe, 0xfffffffd\n"
        "header = bytes.fromhex('d0cf11e0a1b11ae1') + bytes(16)\n"
        "header += struct.pack('<HHHHH6x', 0x3e, 3, 0xfffe, 9, 6)\n"
        "header += struct.pack('<9I', 0, 1, 1, 0, 0x1000, end, 0, end, 0)\n"
        "header += struct.pack('<I', 0) + struct.pack('<I', none) * 108\n"
        "fat = struct.pack('<II', fat_sector, end).ljust(512, b'\\xff')\n"
        "directory = b''\n"
        "for i, name in enumerate(names):\n"
        "    encoded = (name + '\\0').encode('utf-16-le')\n"
        "    following = i + 1 if 0 < i < len(names) - 1 else none\n"
        "    child = 1 if i == 0 and len(names) > 1 else none\n"
        "    directory += encoded.ljust(64, b'\\0') + struct.pack(\n"
        "        '<HBBIII16xI16xIQ', len(encoded), 5 if i == 0 else 2, 1, none, following, child,"
        " 0, end, 0)\n"
        "open(sys.argv[1], 'wb').write(header + fat + directory.ljust(512, b'\\0'))\n");
    run(QStringLiteral("python3"), QStringList({QStringLiteral("-c"), program, path}) + streams);
}

// A DTD whose entity grows a thousandfold at each of nine steps.
QString entityBomb(const QString& root, const QString& paragraph)
{
    QString entities = QStringLiteral("<!ENTITY lol0 \"lol\">");
    for (int i = 1; i <= 9; ++i)
        entities += QStringLiteral("<!ENTITY lol%1 \"%2\">")
                        .arg(i)
                        .arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10));
    return QStringLiteral("'<?xml version=\"1.0\"?><!DOCTYPE %1 [%2]>' + text[text.index('<%1'):]"
                          ".replace('%3', '&lol9;', 1)")
        .arg(root, entities, paragraph);
}

} // namespace

class TestOfficeReaders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsInReadingOrder_data();
    void readsInReadingOrder();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
    void readsTheTitle_data();
    void readsTheTitle();

private:
    QString path(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
};

void TestOfficeReaders::initTestCase()
{
    QVERIFY(folder_.isValid());
    write(path(QStringLiteral("livro.md")), PandocSource);
    write(path(QStringLiteral("sem-titulo.md")), "Só um parágrafo.\n");
    write(path(QStringLiteral("revisoes.fodt")), LibreOfficeSource);
    for (const QString& name : {QStringLiteral("livro"), QStringLiteral("sem-titulo")})
        for (const QString& format : {QStringLiteral("docx"), QStringLiteral("odt")})
            run(QStringLiteral("pandoc"), {path(name + QStringLiteral(".md")), QStringLiteral("-o"),
                                           path(name + QLatin1Char('.') + format)});
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + path("libreoffice");
    for (const QString& format : {QStringLiteral("docx"), QStringLiteral("odt")})
        run(QStringLiteral("soffice"),
            {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
             QStringLiteral("--outdir"), folder_.path(), path(QStringLiteral("revisoes.fodt"))});
    run(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(LORVIK_SAVE_WITH_PASSWORD), path(QStringLiteral("livro.odt")),
         path(QStringLiteral("senha.odt")), path(QStringLiteral("libreoffice-uno"))});
}

void read(const QString& format, const QString& path, const documents::BlockSink& sink)
{
    if (format == u"docx")
        documents::readDocx(QFile::encodeName(path), sink);
    else
        documents::readOdt(QFile::encodeName(path), sink);
}

void TestOfficeReaders::readsInReadingOrder_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("pandoc docx") << "docx"
                                 << "livro.docx" << PandocBlocks;
    QTest::newRow("pandoc odt") << "odt"
                                << "livro.odt" << PandocBlocks;
    QTest::newRow("LibreOffice docx") << "docx"
                                      << "revisoes.docx" << LibreOfficeBlocks;
    QTest::newRow("LibreOffice odt") << "odt"
                                     << "revisoes.odt" << LibreOfficeBlocks;
}

void TestOfficeReaders::readsInReadingOrder()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QList<Block> blocks;
    read(format, path(file), [&](const Block& block) { blocks.append(block); });
    QCOMPARE(described(blocks), expected.join(QLatin1Char('\n')));
}

void TestOfficeReaders::refusesWhatItCannotRead_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("protectedContent");
    QTest::addColumn<QByteArray>("reason");
    // Blocks are handed on as they are found: those before the damage are heard.
    QTest::addColumn<QStringList>("handedBefore");
    const QString notZip = path(QStringLiteral("texto.docx"));
    write(notZip, QByteArray("Era uma vez.\n").repeated(100));
    QTest::newRow("not a zip") << "docx" << notZip << false << QByteArray("zip") << QStringList();
    QTest::newRow("odt read as docx")
        << "docx" << path("livro.odt") << false << QByteArray("word/document.xml") << QStringList();
    QTest::newRow("docx read as odt")
        << "odt" << path("livro.docx") << false << QByteArray("content.xml") << QStringList();

    const QString cutDocx = path(QStringLiteral("cortado.docx"));
    editEntry(path("livro.docx"), cutDocx, "word/document.xml", "text[:text.index('Fim da hist')]");
    QTest::newRow("damaged docx") << "docx" << cutDocx << false << QByteArray("damaged")
                                  << PandocBlocks.mid(0, PandocBlocks.size() - 1);
    const QString cutOdt = path(QStringLiteral("cortado.odt"));
    editEntry(path("livro.odt"), cutOdt, "content.xml", "text[:text.index('Fim da hist')]");
    QTest::newRow("damaged odt") << "odt" << cutOdt << false << QByteArray("damaged")
                                 << PandocBlocks.mid(0, PandocBlocks.size() - 1);

    const QString bombDocx = path(QStringLiteral("bomba.docx"));
    editEntry(path("livro.docx"), bombDocx, "word/document.xml",
              entityBomb("w:document", "Era uma vez"));
    QTest::newRow("entity bomb docx")
        << "docx" << bombDocx << false << QByteArray("entity expansion limit")
        << PandocBlocks.mid(0, 2);
    const QString bombOdt = path(QStringLiteral("bomba.odt"));
    editEntry(path("livro.odt"), bombOdt, "content.xml",
              entityBomb("office:document-content", "Era uma vez"));
    QTest::newRow("entity bomb odt")
        << "odt" << bombOdt << false << QByteArray("entity expansion limit")
        << PandocBlocks.mid(0, 2);

    QTest::newRow("password-protected odt")
        << "odt" << path("senha.odt") << true << QByteArray("password") << QStringList();
    const QString protectedDocx = path(QStringLiteral("senha.docx"));
    writeCompoundFile(protectedDocx, {"EncryptionInfo", "EncryptedPackage"});
    QTest::newRow("password-protected docx")
        << "docx" << protectedDocx << true << QByteArray("password") << QStringList();
    const QString binary = path(QStringLiteral("antigo.docx"));
    writeCompoundFile(binary, {"WordDocument", "1Table"});
    QTest::newRow("older binary document")
        << "docx" << binary << false << QByteArray("older binary") << QStringList();
}

void TestOfficeReaders::refusesWhatItCannotRead()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(bool, protectedContent);
    QFETCH(QByteArray, reason);
    QFETCH(QStringList, handedBefore);
    QList<Block> blocks;
    try {
        read(format, file, [&](const Block& block) { blocks.append(block); });
        QFAIL("the file was read");
    } catch (const documents::DocumentError& error) {
        QVERIFY2(QByteArray(error.what()).contains(reason), error.what());
        QCOMPARE(error.protectedContent(), protectedContent);
    }
    QCOMPARE(described(blocks), handedBefore.join(QLatin1Char('\n')));
}

void TestOfficeReaders::readsTheTitle_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::optional<QString>>("title");
    QTest::newRow("pandoc docx") << "livro.docx"
                                 << std::optional(QStringLiteral("O Livro de Teste"));
    QTest::newRow("pandoc odt") << "livro.odt" << std::optional(QStringLiteral("O Livro de Teste"));
    QTest::newRow("LibreOffice docx")
        << "revisoes.docx" << std::optional(QStringLiteral("Revisões"));
    QTest::newRow("LibreOffice odt") << "revisoes.odt" << std::optional(QStringLiteral("Revisões"));
    QTest::newRow("docx without a title") << "sem-titulo.docx" << std::optional<QString>();
    QTest::newRow("odt without a title") << "sem-titulo.odt" << std::optional<QString>();
}

void TestOfficeReaders::readsTheTitle()
{
    QFETCH(QString, file);
    QFETCH(std::optional<QString>, title);
    QCOMPARE(documents::officeTitle(QFile::encodeName(path(file))), title);
}

QTEST_GUILESS_MAIN(TestOfficeReaders)
#include "tst_officereaders.moc"
