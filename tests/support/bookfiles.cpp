/*
 * Makes sample books by running outside tools in a given folder. Each maker goes through run(),
 * which blocks until its tool exits, so a returned path can be opened at once. The makers build on
 * each other: a PDF starts as a pandoc .odt, and the DRM copy starts from an EPUB already made.
 * Reading child processes from /proc needs Linux.
 */
#include "bookfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace bookfiles {

void run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // A tool that is not installed also ends here, since waitForFinished() returns false for a
    // process that never started.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
}

QString writtenByPandoc(const QString& folder, const QString& name, const QByteArray& markdown)
{
    // Books with the same base name share one source: "livro.epub" and "livro.odt" both overwrite
    // "livro.md".
    const QString source = QFileInfo(name).completeBaseName() + QStringLiteral(".md");
    QFile file(QDir(folder).filePath(source));
    if (!file.open(QIODevice::WriteOnly) || file.write(markdown) != markdown.size())
        qFatal("%s cannot be written", qPrintable(file.fileName()));
    // Flushes the buffered text to disk before pandoc, another process, reads it.
    file.close();
    run(QStringLiteral("pandoc"), {source, QStringLiteral("-o"), name}, folder);
    return QDir(folder).filePath(name);
}

QString printedByLibreOffice(const QString& folder, const QString& name, const QByteArray& markdown)
{
    const QString document =
        writtenByPandoc(folder, QFileInfo(name).completeBaseName() + ".odt", markdown);
    // With a profile of its own, soffice does not hand the job to an instance already open on the
    // user's profile. The folder must be absolute to form a valid file URL.
    run(QStringLiteral("soffice"),
        {"-env:UserInstallation=file://" + QDir(folder).filePath(QStringLiteral("profile")),
         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
         QStringLiteral("--outdir"), folder, document},
        folder);
    return QDir(folder).filePath(name);
}

QString withDrm(const QString& epubPath, const QString& name)
{
    const QString path = QFileInfo(epubPath).dir().filePath(name);
    // QFile::copy() refuses to overwrite, so an earlier copy goes first; `name` must differ from
    // the source's own.
    QFile::remove(path);
    if (!QFile::copy(epubPath, path))
        qFatal("%s cannot be copied", qPrintable(epubPath));
    // Append mode keeps the existing entries: the chapter is only declared encrypted, its bytes
    // stay readable.
    run(QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import sys, zipfile\n"
             "with zipfile.ZipFile(sys.argv[1], 'a') as z:\n"
             "    z.writestr('META-INF/encryption.xml', '<encryption "
             "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
             "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
             "<enc:EncryptionMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/>"
             "<enc:CipherData><enc:CipherReference URI=\"EPUB/text/ch001.xhtml\"/>"
             "</enc:CipherData></enc:EncryptedData></encryption>')\n"),
         path},
        QFileInfo(path).path());
    return path;
}

QList<qint64> childProcesses(qint64 pid)
{
    const QString tasks =
        pid == 0 ? QStringLiteral("/proc/self/task") : QStringLiteral("/proc/%1/task").arg(pid);
    QList<qint64> found;
    // The kernel lists children under the thread that started them, so every thread is asked.
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + u'/' + task + QStringLiteral("/children"));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& child : children.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    found.append(child.trimmed().toLongLong());
    }
    return found;
}

QByteArray largeBookMarkdown(int chapters, int paragraphs)
{
    QByteArray markdown("---\ntitle: Grande\n---\n\n");
    const QByteArray paragraph = LargeBookSentences.join(u' ').toUtf8() + "\n\n";
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        markdown += "# Capítulo " + QByteArray::number(chapter) + "\n\n";
        // With 2 chapters of 3 paragraphs, the book has 6 paragraphs and 18 sentences.
        markdown += paragraph.repeated(paragraphs);
    }
    return markdown;
}

} // namespace bookfiles
