#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Books a test makes with the tools that make them for real (pandoc, Python's zipfile, qpdf),
// in a folder of the test's. Each ends the test program when the tool fails.
namespace bookfiles {

// Runs the program in the folder and waits for it; ends the test program when it fails.
void run(const QString& program, const QStringList& arguments, const QString& folder);

// Writes the Markdown source and has pandoc write it as `name` (its extension says the format:
// .epub, .docx, .odt, .html, .fb2); returns the book's path.
QString writtenByPandoc(const QString& folder, const QString& name, const QByteArray& markdown);

// A PDF that LibreOffice prints from the document pandoc writes from the markdown (its
// headings the PDF's outline); returns its path. `name` ends in ".pdf".
QString printedByLibreOffice(const QString& folder, const QString& name,
                             const QByteArray& markdown);

// A copy of an EPUB whose META-INF/encryption.xml names its first chapter as encrypted, as a
// book sold with DRM has; returns its path.
QString withDrm(const QString& epubPath, const QString& name);

// The processes the process `pid` started that still run (its books' conversions); this
// process's own by default.
QList<qint64> childProcesses(qint64 pid = 0);

// Markdown for a book of `chapters` chapters ("Capítulo N"), each of `paragraphs` paragraphs of
// the three sentences in LargeBookSentences; titled "Grande".
QByteArray largeBookMarkdown(int chapters, int paragraphs);
inline const QStringList LargeBookSentences{"Era uma vez um mar.", "O mar era azul e fundo.",
                                            "Nele viviam peixes."};

} // namespace bookfiles
