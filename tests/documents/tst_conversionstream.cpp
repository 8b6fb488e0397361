// What the conversion process writes, read back as it comes in: in pieces of any size, with
// its end, its failures, and anything that is not a record refused.

#include "documents/conversion/conversionstream.h"

#include <QTest>

using documents::BookLine;
using documents::BookLines;
using Decoder = documents::conversionstream::Decoder;
namespace stream = documents::conversionstream;

Q_DECLARE_METATYPE(Decoder::State)

class TestConversionStream : public QObject {
    Q_OBJECT

private slots:
    void linesSurviveAnyCut();
    void recordsAndStates_data();
    void recordsAndStates();
};

void TestConversionStream::linesSurviveAnyCut()
{
    const BookLines lines{
        {BookLine::Kind::Heading, 1, QByteArray("Capítulo 1")},
        {BookLine::Kind::ParagraphStart, 0, QByteArray("Era uma vez.")},
        // A line end inside a line's text would make two records of it.
        {BookLine::Kind::Sentence, 0, QByteArray("Disse ele:\r\n\"Sim.\"")},
        {BookLine::Kind::Heading, 2, QByteArray("")},
    };
    QByteArray bytes = stream::encodedTitle(QStringLiteral("Dom\nCasmurro"));
    for (const BookLine& line : lines)
        bytes += stream::encoded(line);
    bytes += stream::encodedEnd();
    BookLines expected = lines;
    expected[2].text = "Disse ele:  \"Sim.\"";
    for (qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(7), bytes.size()}) {
        Decoder decoder;
        BookLines read;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            read += decoder.take(QByteArrayView(bytes).sliced(at, qMin(piece, bytes.size() - at)));
        QCOMPARE(read, expected);
        QCOMPARE(decoder.state(), Decoder::State::Ended);
        QCOMPARE(decoder.title(), QStringLiteral("Dom Casmurro"));
    }
}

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
    QTest::newRow("protected") << QByteArray("p Um.\nx1 encrypted content\n") << 1
                               << Decoder::State::Failed << QStringLiteral("encrypted content")
                               << true;
    QTest::newRow("damaged") << QByteArray("x0 not a PDF\n") << 0 << Decoder::State::Failed
                             << QStringLiteral("not a PDF") << false;
    QTest::newRow("unknown record") << QByteArray("p Um.\nq Dois.\np Tres.\n") << 1
                                    << Decoder::State::Failed << noName << false;
    QTest::newRow("heading without a level")
        << QByteArray("h Um\n") << 0 << Decoder::State::Failed << noName << false;
    QTest::newRow("a line without its blank")
        << QByteArray("p\n") << 0 << Decoder::State::Failed << noName << false;
    QTest::newRow("a line after the end")
        << QByteArray("e\np Um.\n") << 0 << Decoder::State::Failed << pastEnd << false;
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
    QCOMPARE(decoder.take(bytes).size(), lines);
    QCOMPARE(decoder.state(), state);
    QCOMPARE(decoder.failure(), failure);
    QCOMPARE(decoder.protectedContent(), protectedContent);
    // Nothing more is read once the stream has failed.
    if (state == Decoder::State::Failed)
        QVERIFY(decoder.take("p Mais.\n").isEmpty());
}

QTEST_GUILESS_MAIN(TestConversionStream)
#include "tst_conversionstream.moc"
