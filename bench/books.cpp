#include "books.h"

#include "bookfiles.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <map>

namespace bench {

namespace {

// The book pandoc writes from the Markdown, written once in a run: the figures that read it
// share one conversion, and a new run makes it with the pandoc installed then.
QString bookOfTheRun(const Bench& bench, const QString& name, const QByteArray& markdown)
{
    static std::map<QString, QString> written; // by the book's name
    const auto found = written.find(name);
    if (found != written.end())
        return found->second;
    const QString folder = QDir(bench.options().scratch).filePath(QStringLiteral("epub"));
    QDir().mkpath(folder);
    return written[name] = bookfiles::writtenByPandoc(folder, name, markdown);
}

} // namespace

QString hundredThousandSentenceBook(const Bench& bench)
{
    // A title, then chapters of a heading and 120 sentences: 99,947 lines.
    return bookOfTheRun(bench, QStringLiteral("hundred-thousand.epub"),
                        bookfiles::largeBookMarkdown(826, 40));
}

QString elevenLineBook(const Bench& bench)
{
    return bookOfTheRun(bench, QStringLiteral("eleven-lines.epub"),
                        bookfiles::largeBookMarkdown(1, 3));
}

void waitUntilAllIn(std::initializer_list<const ProgramRun*> runs)
{
    while (std::any_of(runs.begin(), runs.end(),
                       [](const ProgramRun* run) { return hasProcessOfItsOwn(run->pid()); }))
        QThread::msleep(20);
}

} // namespace bench
