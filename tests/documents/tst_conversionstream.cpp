// What the conversion process writes, read back as it comes in: in pieces of any size, with
// its end, its failures, and anything that is not a record refused.

#include "documents/conversion/conversionstream.h"

#include <QTest>

using documents::BookLines;
using Decoder = documents::conversionstream::Decoder;
namespace stream = documents::conversionstream;

// Lets a State travel through the "state" column of the data table, since QTest stores and fetches
// its values by metatype.
Q_DECLARE_METATYPE(Decoder::State)

class TestConversionStream : public QObject {
    Q_OBJECT

private slots:
    void linesSurviveAnyCut();
    void recordsAndStates_data();
    void recordsAndStates();
};

// Encodes one book with its title and end, then decodes the same bytes in pieces of 1, 3 and 7
// bytes and in one piece. Pieces of one byte part a record's tag from its text and split the two
// bytes of "í", so the decoder has to hold an unfinished record from one take to the next.
void TestConversionStream::linesSurviveAnyCut()
{
    BookLines book;
    // A line end inside a line's text would make two records of it.
    book.lines = {"Capítulo 1", "Era uma vez.", "Disse ele:\r\n\"Sim.\"", "", "Outro."};
    book.paragraphStarts = {0, 1, 3, 4};
    book.headings = {0, 3};
    book.chapters = {0};
    QByteArray bytes = stream::encodedTitle(QStringLiteral("Dom\nCasmurro"));
    bytes += stream::encoded(book);
    bytes += stream::encodedEnd();
    BookLines expected = book;
    // Each line end character becomes one space, so "\r\n" leaves two and the line count stays
    // five.
    expected.lines[2] = "Disse ele:  \"Sim.\"";
    for (qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(7), bytes.size()}) {
        Decoder decoder;
        BookLines read;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            // The last piece is shortened, as sliced may not reach past the end.
            read.append(
                decoder.take(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at))));
        }
        QCOMPARE(read.lines, expected.lines);
        QCOMPARE(read.paragraphStarts, expected.paragraphStarts);
        QCOMPARE(read.headings, expected.headings);
        QCOMPARE(read.chapters, expected.chapters);
        QCOMPARE(decoder.state(), Decoder::State::Ended);
        QCOMPARE(decoder.title(), QStringLiteral("Dom Casmurro"));
    }
}

// Each row's bytes go to a new decoder in a single take; "lines" counts what that take must
// return, even when it ends in a failure.
void TestConversionStream::recordsAndStates_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lines");
    QTest::addColumn<Decoder::State>("state");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("protectedContent");
    const QString noName = QStringLiteral("the conversion wrote a record it has no name for");
    const QString pastEnd = QStringLiteral("the conversion wrote past its end");
    QTest::newRow("a line not yet ended")
        << QByteArray("p Era uma") << 0 << Decoder::State::Reading << QString() << false;
    // The digit after "x" says whether the content is protected: 1 here, 0 in the next row. The
    // line before the failure is still handed on.
    QTest::newRow("protected") << QByteArray("p Um.\nx1 encrypted content\n") << 1
                               << Decoder::State::Failed << QStringLiteral("encrypted content")
                               << true;
    QTest::newRow("damaged") << QByteArray("x0 not a PDF\n") << 0 << Decoder::State::Failed
                             << QStringLiteral("not a PDF") << false;
    // Only "Um." counts: "p Tres." is a good record, but it stands after the failure.
    QTest::newRow("unknown record") << QByteArray("p Um.\nq Dois.\np Tres.\n") << 1
                                    << Decoder::State::Failed << noName << false;
    QTest::newRow("heading of no known level")
        << QByteArray("h3 Um\n") << 0 << Decoder::State::Failed << noName << false;
    QTest::newRow("a line without its blank")
        << QByteArray("p\n") << 0 << Decoder::State::Failed << noName << false;
    QTest::newRow("a line after the end")
        << QByteArray("e\np Um.\n") << 0 << Decoder::State::Failed << pastEnd << false;
    // After the end, even bytes with no line end fail at once, while before it they would leave
    // the decoder Reading.
    QTest::newRow("bytes after the end")
        << QByteArray("e\nlixo") << 0 << Decoder::State::Failed << pastEnd << false;
}

void TestConversionStream::recordsAndStates()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, lines);
    QFETCH(Decoder::State, state);
    QFETCH(QString, failure);
    QFETCH(bool, protectedContent);
    Decoder decoder;
    QCOMPARE(decoder.take(bytes).lines.size(), lines);
    QCOMPARE(decoder.state(), state);
    QCOMPARE(decoder.failure(), failure);
    QCOMPARE(decoder.protectedContent(), protectedContent);
    // Nothing more is read once the stream has failed.
    if (state == Decoder::State::Failed)
        QVERIFY(decoder.take("p Mais.\n").lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestConversionStream)
#include "tst_conversionstream.moc"
