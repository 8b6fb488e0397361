// A book read while its conversion goes on, in the test's process with the recording speech
// component, which finishes each line at once: the reading outruns the conversion, waits for
// the lines to come and goes on with them; when the conversion dies, what came is read to its
// end, and then the listener hears that the rest could not be read.

#include "bookfiles.h"
#include "readerfixture.h"

#include "classlib/listbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int Chapters = 300;
constexpr int Paragraphs = 40;

QStringList largeBookLines()
{
    QStringList lines{QStringLiteral("Grande")};
    for (int chapter = 1; chapter <= Chapters; ++chapter) {
        lines.append(QStringLiteral("Capítulo %1").arg(chapter));
        for (int paragraph = 0; paragraph < Paragraphs; ++paragraph)
            lines += bookfiles::LargeBookSentences;
    }
    return lines;
}

// Finishes each line as soon as it is handed over, until nothing more comes for a while.
void readWhileLinesCome(ReaderFixture& reader)
{
    for (;;) {
        while (reader.finishText()) {
        }
        if (!QTest::qWaitFor([&] { return !reader.speech().withComponent.isEmpty(); }, 2000))
            return;
    }
}

} // namespace

class TestGrowingBook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readingWaitsForTheLinesToCome();
    void restLostIsToldAtTheEndOfWhatCame();

private:
    QTemporaryDir folder_;
    QByteArray book_;
};

void TestGrowingBook::initTestCase()
{
    QFile book(bookfiles::writtenByPandoc(folder_.path(), QStringLiteral("grande.epub"),
                                          bookfiles::largeBookMarkdown(Chapters, Paragraphs)));
    QVERIFY(book.open(QIODevice::ReadOnly));
    book_ = book.readAll();
}

void TestGrowingBook::readingWaitsForTheLinesToCome()
{
    ReaderFixture reader(book_);
    readWhileLinesCome(reader);
    QCOMPARE(reader.spoken(), largeBookLines());
    QVERIFY(!reader.form().ListBox1->growing());
    QVERIFY(reader.boxes().isEmpty());
}

void TestGrowingBook::restLostIsToldAtTheEndOfWhatCame()
{
    ReaderFixture reader(book_);
    const QList<qint64> conversions = bookfiles::childProcesses();
    QCOMPARE(conversions.size(), 1);
    QCOMPARE(::kill(pid_t(conversions.first()), SIGKILL), 0);
    readWhileLinesCome(reader);
    QTRY_COMPARE(reader.boxes().size(), 1);
    QCOMPARE(reader.boxes().first().text, QStringLiteral("O resto do livro não pôde ser lido"));
    // Every line that came was read, in order, and the reading is at their end.
    const QStringList spoken = reader.spoken();
    QVERIFY(!spoken.isEmpty());
    QVERIFY2(spoken.size() < largeBookLines().size(), "the whole book came before the kill");
    QCOMPARE(spoken, largeBookLines().mid(0, spoken.size()));
    QCOMPARE(reader.form().ListBox1->items().count(), spoken.size());
    QVERIFY(reader.form().EndReached);
}

QTEST_MAIN(TestGrowingBook)
#include "tst_growingbook.moc"
