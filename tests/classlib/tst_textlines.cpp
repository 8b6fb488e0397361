/*
 * Tests how text::TextLines cuts a byte text into lines, finds a line by index, refuses bad
 * indexes and too many lines, and grows by appended batches. Small texts are checked against lists
 * written out by hand. Larger ones, built from seeded random bytes, are checked against the plain
 * cutter in referencelines.h, so a failure can be repeated. One text of over 4 GiB is assembled
 * from repeated memory mappings, and one test reads lines on a second thread while the first
 * appends them.
 */
#include "referencelines.h"

#include "text/error.h"
#include "text/textlines.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

using text::TextLines;

namespace {

// Bytes of a string literal, NUL bytes inside included.
template <std::size_t N> QByteArray bytes(const char (&literal)[N])
{
    // N counts the terminating NUL the compiler adds, so it is dropped: "\0abc\n" has N = 6 and
    // gives 5 bytes. Building from the pointer alone would stop at the first NUL inside.
    return QByteArray(literal, N - 1);
}

// `size` bytes picked at random from an alphabet, with a NUL at nulAt unless it is -1.
QByteArray randomText(const QByteArray& alphabet, qsizetype size, qsizetype nulAt = -1)
{
    // The size is the seed, so a row has the same bytes on every run.
    QRandomGenerator random{quint32(size)};
    QByteArray text(size, Qt::Uninitialized);
    // Each position in the alphabet is equally likely, so its make-up sets the line lengths: 1500
    // letters and two line ends give an end about every 751 bytes.
    for (char& byte : text)
        byte = alphabet[random.bounded(int(alphabet.size()))];
    if (nulAt >= 0)
        text[nulAt] = '\0';
    return text;
}

// Gives the message of the ListError that at() throws, or an empty string if it returns normally.
// Other exceptions pass through to the caller.
QString errorText(const TextLines& lines, qint32 index)
{
    try {
        lines.at(index);
    } catch (const text::ListError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Maps one block of 'x' bytes over and over into one stretch of address space, between a
// page for the text's start and a page for its end: a text of several GiB that costs only
// the block's memory.
class RepeatedBlockText {
public:
    // The area is one page, the repeated blocks, then one page. `block` must be a multiple of the
    // page size, since each copy is mapped at a fixed address, and `head` and `tail` must each fit
    // in a page.
    RepeatedBlockText(const QByteArray& head, qsizetype block, qsizetype repeats,
                      const QByteArray& tail)
        : page_(sysconf(_SC_PAGESIZE))
        , size_(2 * page_ + block * repeats)
    {
        // The file must have its full length before it is mapped: touching a mapped page past a
        // file's end raises SIGBUS.
        const int blockFile = memfd_create("repeated-block", 0);
        if (blockFile < 0 || ftruncate(blockFile, block) != 0)
            qFatal("Cannot make the test text's block: %s", strerror(errno));
        // A short-lived writable mapping fills the block once. Being shared, its bytes reach the
        // memory file and show in each read-only mapping made below.
        void* const blockBytes = map(nullptr, block, PROT_WRITE, MAP_SHARED, blockFile);
        memset(blockBytes, 'x', block);
        munmap(blockBytes, block);

        // Reserves the whole stretch without access first. The MAP_FIXED mappings below replace
        // whatever lies at their addresses, so they must land inside a range this object already
        // owns.
        area_ = static_cast<char*>(
            map(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1));
        char* const first = area_ + page_;
        char* const last = first + repeats * block;
        mapPage(area_);
        for (char* at = first; at < last; at += block)
            map(at, block, PROT_READ, MAP_SHARED | MAP_FIXED, blockFile);
        // The mappings keep the block's memory alive, so the descriptor is no longer needed.
        close(blockFile);
        mapPage(last);

        // The head is placed against the end of the first page so that it runs straight into the x
        // bytes: a 2-byte head fills that page's last two bytes.
        memcpy(first - head.size(), head.constData(), head.size());
        memcpy(last, tail.constData(), tail.size());
        // fromRawData copies nothing: this array, and those text() hands out, point into the area
        // and must not be used once this object is gone.
        text_ = QByteArray::fromRawData(first - head.size(),
                                        head.size() + repeats * block + tail.size());
    }
    ~RepeatedBlockText() { munmap(area_, size_); }

    QByteArray text() const { return text_; }

private:
    static void* map(void* at, qsizetype size, int protection, int flags, int fd)
    {
        // The file offset is 0 each time, which is why every block mapping shows the same bytes.
        void* const mapped = mmap(at, std::size_t(size), protection, flags, fd, 0);
        if (mapped == MAP_FAILED)
            qFatal("Cannot map the test text: %s", strerror(errno));
        return mapped;
    }

    // `at` must be page-aligned and within the reserved area. The new page is private and
    // zero-filled, replacing the inaccessible one there.
    void mapPage(char* at) const
    {
        map(at, page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1);
    }

    qsizetype page_;
    qsizetype size_;
    char* area_ = nullptr;
    QByteArray text_;
};

} // namespace

class TextLinesTest : public QObject {
    Q_OBJECT

private slots:
    void cutsLines_data();
    void cutsLines();
    void findsLinesAsTheReference_data();
    void findsLinesAsTheReference();
    void keepsTheTextItWasGiven();
    void cutsLineLongerThanFourGiB();
    void refusesIndexOutOfBounds_data();
    void refusesIndexOutOfBounds();
    void refusesMoreThanMaxCount_data();
    void refusesMoreThanMaxCount();
    void growsLineByLine();
    void growsUnderAReader();
};

void TextLinesTest::cutsLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("lines");

    QTest::newRow("empty") << bytes("") << QList<QByteArray>{};
    QTest::newRow("one line, no end of line") << bytes("a") << QList<QByteArray>{"a"};
    QTest::newRow("LF alone") << bytes("\n") << QList<QByteArray>{""};
    QTest::newRow("CR alone") << bytes("\r") << QList<QByteArray>{""};
    QTest::newRow("CR LF alone") << bytes("\r\n") << QList<QByteArray>{""};
    QTest::newRow("LF CR is two") << bytes("\n\r") << QList<QByteArray>{"", ""};
    QTest::newRow("a LF CR b") << bytes("a\n\rb") << QList<QByteArray>{"a", "", "b"};
    QTest::newRow("CR LF ends, last one adds nothing")
        << bytes("a\r\nb\r\n") << QList<QByteArray>{"a", "b"};
    QTest::newRow("every end of line")
        << bytes("a\rb\nc\r\nd") << QList<QByteArray>{"a", "b", "c", "d"};
    // Read from the left, the first CR stands alone, the second pairs with the LF after it, and
    // the last LF stands alone: three empty lines.
    QTest::newRow("CR, CR LF, LF") << bytes("\r\r\n\n") << QList<QByteArray>{"", "", ""};
    QTest::newRow("empty line at the end") << bytes("a\n\n") << QList<QByteArray>{"a", ""};
    QTest::newRow("NUL in the middle") << bytes("ab\ncd\0ef\ngh") << QList<QByteArray>{"ab", "cd"};
    QTest::newRow("NUL first") << bytes("\0abc\n") << QList<QByteArray>{};
    QTest::newRow("NUL after an end of line") << bytes("a\n\0b") << QList<QByteArray>{"a"};
    // The text ends at the NUL, so the LF behind it must not be taken as the second half of a CR
    // LF.
    QTest::newRow("NUL after a CR") << bytes("a\r\0\nb") << QList<QByteArray>{"a"};
    // The scan looks at 64 bytes at a time: ends of line and NULs at the seams.
    const QByteArray x63(63, 'x');
    // The CR is byte 63, the last of the first block, and the LF is byte 64, the first of the
    // next. They must still count as one end.
    QTest::newRow("CR LF across blocks") << x63 + bytes("\r\ny") << QList<QByteArray>{x63, "y"};
    QTest::newRow("CR ending a block") << x63 + bytes("\ry\n") << QList<QByteArray>{x63, "y"};
    // The 126 letters put CR LF at bytes 126 and 127, so the text ends exactly with its second
    // block.
    QTest::newRow("CR LF ending the text after a block")
        << x63 + x63 + bytes("\r\n") << QList<QByteArray>{x63 + x63};
    QTest::newRow("NUL starting a block after an end of line")
        << x63 + bytes("\n\0b") << QList<QByteArray>{x63};
    // Thirty lines of 5 bytes take 150 bytes, which puts the NUL at byte 154, in the third block.
    QTest::newRow("NUL in a later block")
        << QByteArray("line\n").repeated(30) + bytes("tail\0more\n")
        << QList<QByteArray>(30, "line") + QList<QByteArray>{"tail"};
    QTest::newRow("bytes kept as they are")
        << bytes("\xEF\xBB\xBF\xE9t\xE9\t\x80\n\xFF")
        << QList<QByteArray>{bytes("\xEF\xBB\xBF\xE9t\xE9\t\x80"), bytes("\xFF")};
}

void TextLinesTest::cutsLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, lines);

    TextLines cut;
    cut.setText(text);
    QCOMPARE(linesOf(cut), lines);
}

void TextLinesTest::findsLinesAsTheReference_data()
{
    QTest::addColumn<QByteArray>("text");

    // Lines of the lengths a word list, short lines and lines of a few words have on average,
    // their ends anywhere in the index's pages of 1 KiB and its steps of 1024 lines.
    QTest::newRow("word list, LF") << randomText("abcdefg\n", 200000);
    QTest::newRow("short lines, mixed ends") << randomText("ab\r\n", 400000);
    QTest::newRow("longer lines, CR LF") << randomText("abcdefghijklmnopqrstuvw\r\n", 600000);
    QTest::newRow("lines of a few words, CR")
        << randomText("abcdefghijklmnopqrstuvwxyz 0123456789\r", 500000);
    QTest::newRow("mostly ends of line") << randomText("a\r\n\n\r", 100000);
    QTest::newRow("lines of pages, LF CR") << randomText(QByteArray(1500, 'a') + "\n\r", 600000);
    QTest::newRow("empty lines, then lines longer than a page, then short ones")
        << randomText("\r\n", 50000) + QByteArray(200000, 'y') + "\n" +
               randomText(QByteArray(3000, 'z') + "\r", 100000) + randomText("ab\n", 100000);
    QTest::newRow("NUL far in") << randomText("ab\r\n", 400000, 300001);
    // 512 lines of 2 bytes fill 1024 bytes, so the NUL is the first byte of the second page.
    QTest::newRow("NUL first in a page") << QByteArray("x\n").repeated(512) + bytes("\0y\n");
    // 511 lines take 1022 bytes; the x is byte 1022, the CR byte 1023 and the LF byte 1024, in the
    // next page.
    QTest::newRow("CR LF across a page") << QByteArray("x\n").repeated(511) + bytes("x\r\ny\rz\n");
    QTest::newRow("CR ending a page, a line starting the next")
        << QByteArray("x\r").repeated(512) + bytes("y\n");
}

// The count, the first and the last line, lines looked up at random and every line one after
// the other, against where the plain cutter finds them.
void TextLinesTest::findsLinesAsTheReference()
{
    QFETCH(QByteArray, text);

    TextLines lines;
    lines.setText(text);
    const QList<LineAt> expected = referenceLinesAt(text);
    // Checked before the lookups, because the rows are drawn from this count and are then asked of
    // the reference list too.
    QCOMPARE(lines.count(), expected.size());
    const QList<qint32> rows = rowsToAsk(lines.count(), 1000, quint32(text.size()));
    QCOMPARE(describeRows(lines, text, rows), describeRows(expected, rows));
    QCOMPARE(linesOf(lines), referenceLines(text));
}

// Compares addresses, not contents: a moved-in text must keep its buffer, and at() must point into
// it. "first" and its LF take 6 bytes, hence the second line's offset.
void TextLinesTest::keepsTheTextItWasGiven()
{
    QByteArray text = bytes("first\nsecond");
    const char* const original = text.constData();

    TextLines lines;
    lines.setText(std::move(text));
    QCOMPARE(lines.at(0).data(), original);
    QCOMPARE(lines.at(1).data(), original + 6);
}

void TextLinesTest::cutsLineLongerThanFourGiB()
{
    // The index keeps 32-bit counts by page; the pages after this line start past 4 GiB.
    constexpr qsizetype Block = qsizetype(1) << 20;
    constexpr qsizetype Repeats = 4608; // 4.5 GiB
    // The last line starts at byte 2 + 4831838208 + 1 = 4831838211, an offset that 32 bits cannot
    // hold. `huge` is declared before `lines` so that it outlives the list that refers to its
    // memory.
    const RepeatedBlockText huge(bytes("a\n"), Block, Repeats, bytes("\nb\r\n"));

    TextLines lines;
    lines.setText(huge.text());
    QCOMPARE(lines.count(), 3);
    QCOMPARE(lines.at(0), "a");
    // The size and the two end bytes are enough here; comparing contents would need a second 4.5
    // GiB text.
    QCOMPARE(lines.at(1).size(), Block * Repeats);
    QCOMPARE(lines.at(1).front(), 'x');
    QCOMPARE(lines.at(1).back(), 'x');
    QCOMPARE(lines.at(2), "b");
}

void TextLinesTest::refusesIndexOutOfBounds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint32>("index");
    QTest::addColumn<QString>("message");

    QTest::newRow("-1") << bytes("a\nb\nc") << -1 << "List index out of bounds (-1)";
    // Valid indexes run from 0 to count - 1, so 3 is the first one past these three lines.
    QTest::newRow("count") << bytes("a\nb\nc") << 3 << "List index out of bounds (3)";
    QTest::newRow("lowest") << bytes("a") << std::numeric_limits<qint32>::min()
                            << "List index out of bounds (-2147483648)";
    QTest::newRow("empty list") << bytes("") << 0 << "List index out of bounds (0)";
}

void TextLinesTest::refusesIndexOutOfBounds()
{
    QFETCH(QByteArray, text);
    QFETCH(qint32, index);
    QFETCH(QString, message);

    TextLines lines;
    lines.setText(text);
    QCOMPARE(errorText(lines, index), message);
}

void TextLinesTest::refusesMoreThanMaxCount_data()
{
    QTest::addColumn<qint32>("maxCount");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("exactly the most") << 3 << 3 << true;
    QTest::newRow("one more") << 3 << 4 << false;
    // The line over the limit starts at byte 25000, in the 25th page of 1 KiB.
    QTest::newRow("one more, over many pages") << 5000 << 5001 << false;
}

void TextLinesTest::refusesMoreThanMaxCount()
{
    QFETCH(qint32, maxCount);
    QFETCH(int, lineCount);
    QFETCH(bool, accepted);

    TextLines lines(maxCount);
    // Gives the list a line to lose: a refused setText must leave it empty, with neither this line
    // nor part of the new text.
    lines.setText("kept\n");
    const QByteArray text = QByteArray("line\n").repeated(lineCount);
    try {
        lines.setText(text);
        QVERIFY(accepted);
        QCOMPARE(lines.count(), lineCount);
    } catch (const text::ListError& error) {
        QVERIFY(!accepted);
        QCOMPARE(error.what(), "Unable to insert a line");
        QCOMPARE(lines.count(), 0);
        QCOMPARE(errorText(lines, 0), "List index out of bounds (0)");
    }
}

void TextLinesTest::growsLineByLine()
{
    // The limit is met exactly: 2 lines from setText, 3 from the first batch, none from the empty
    // one and 1 from the last.
    TextLines lines(6);
    lines.setText("um\r\ndois\n");
    // Each line-end byte becomes its own blank, so the CR LF inside "quatro\r\ncinco" turns into
    // two.
    lines.appendLines({"tr\u00eas", "", "quatro\r\ncinco"});
    lines.appendLines({});
    // A line's own line ends and NULs would cut it in two or end the text: they are blanks.
    lines.appendLines({bytes("seis\0sete")});
    const QList<QByteArray> expected{"um", "dois", "tr\u00eas", "", "quatro  cinco", "seis sete"};
    QCOMPARE(lines.count(), expected.size());
    for (qint32 i = qint32(expected.size()) - 1; i >= 0; --i)
        QCOMPARE(lines.at(i).toByteArray(), expected[i]);
    QVERIFY_THROWS_EXCEPTION(text::ListError, lines.at(6));
    // Past the most lines, nothing of the batch is added.
    QVERIFY_THROWS_EXCEPTION(text::ListError, lines.appendLines({"sete"}));
    QCOMPARE(lines.count(), 6);
    // Clearing makes room again in a list that was full.
    lines.clear();
    lines.appendLines({"de novo"});
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.at(0), "de novo");
}

void TextLinesTest::growsUnderAReader()
{
    // A search reads the lines on a thread of its own while the book's lines keep coming.
    TextLines lines;
    constexpr qint32 Batches = 2000;
    constexpr qint32 BatchLines = 7;
    std::atomic<bool> done = false;
    std::atomic<qint64> wrong = 0;
    // An exception leaving this function would end the program, so at() must not throw for any
    // index below a count already seen. Mismatches are only counted here and are checked after the
    // join.
    std::thread reader([&] {
        QRandomGenerator random(7);
        while (!done) {
            const qint32 count = lines.count();
            // With no lines yet there is no valid index to draw.
            if (count == 0)
                continue;
            const qint32 line = random.bounded(count);
            if (lines.at(line) != QByteArray::number(line))
                ++wrong;
        }
    });
    for (qint32 batch = 0; batch < Batches; ++batch) {
        QList<QByteArray> added;
        for (qint32 i = 0; i < BatchLines; ++i)
            added.append(QByteArray::number(batch * BatchLines + i));
        lines.appendLines(added);
    }
    // Must come before the join, as the reader loops until it sees this.
    done = true;
    reader.join();
    QCOMPARE(wrong.load(), 0);
    QCOMPARE(lines.count(), Batches * BatchLines);
    QCOMPARE(lines.at(Batches * BatchLines - 1), QByteArray::number(Batches * BatchLines - 1));
}

QTEST_APPLESS_MAIN(TextLinesTest)
#include "tst_textlines.moc"
