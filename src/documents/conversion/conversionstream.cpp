/*
 * Turns a book's lines into tagged text records and back again. The encoding functions keep no
 * state and return bytes that the caller writes in order. The Decoder keeps an unfinished record
 * between calls and leaves Reading for Ended or Failed, never to return. Its take cuts the buffer
 * at line ends and hands each record to decodeRecord, which adds to that call's lines, sets the
 * title or changes the state.
 */
#include "documents/conversion/conversionstream.h"

namespace documents::conversionstream {

namespace {

// Each line end byte becomes its own blank, so "a\r\nb" gives two blanks. This is sound on UTF-8,
// where these bytes never occur inside a longer character.
QByteArray oneLine(QByteArray text)
{
    text.replace('\n', ' ');
    text.replace('\r', ' ');
    return text;
}

} // namespace

QByteArray encoded(const BookLines& lines)
{
    QByteArray records;
    for (qint32 line = 0; line < qint32(lines.lines.size()); ++line) {
        // The narrowest kind is asked first: decoding an h1 marks its line as chapter, heading and
        // paragraph start alike, so a chapter tested later would go out under a weaker tag.
        const char* tag = lines.isChapter(line)         ? "h1 "
                          : lines.isHeading(line)       ? "h2 "
                          : lines.startsParagraph(line) ? "p "
                                                        : "s ";
        records += tag + oneLine(lines.lines[line]) + '\n';
    }
    return records;
}

QByteArray encodedTitle(const QString& title)
{
    return "t " + oneLine(title.toUtf8()) + '\n';
}

QByteArray encodedEnd()
{
    return "e\n";
}

QByteArray encodedFailure(const QString& reason, bool protectedContent)
{
    return QByteArray(protectedContent ? "x1 " : "x0 ") + oneLine(reason.toUtf8()) + '\n';
}

BookLines Decoder::take(QByteArrayView bytes)
{
    BookLines lines;
    if (state_ == State::Failed)
        return lines;
    pending_.append(bytes);
    qsizetype start = 0;
    for (qsizetype end; (end = pending_.indexOf('\n', start)) >= 0; start = end + 1) {
        if (state_ != State::Reading) {
            fail(QStringLiteral("the conversion wrote past its end"));
            break;
        }
        // The record is a view into pending_, which fail clears, so its text must be copied before
        // the state changes.
        decodeRecord(QByteArrayView(pending_).sliced(start, end - start), lines);
        if (state_ == State::Failed)
            break;
    }
    pending_.remove(0, start);
    // The loop sees only bytes closed by a line end; a tail such as the "abc" of "e\nabc" is
    // caught here.
    if (state_ == State::Ended && !pending_.isEmpty())
        fail(QStringLiteral("the conversion wrote past its end"));
    return lines;
}

void Decoder::decodeRecord(QByteArrayView record, BookLines& lines)
{
    const qsizetype blank = record.indexOf(' ');
    const QByteArrayView tag = blank < 0 ? record : record.first(blank);
    const QByteArrayView text = blank < 0 ? QByteArrayView() : record.sliced(blank + 1);
    if (tag == "e" && blank < 0) {
        state_ = State::Ended;
    } else if ((tag == "x0" || tag == "x1") && blank >= 0) {
        fail(QString::fromUtf8(text), tag == "x1");
    } else if (tag == "t" && blank >= 0) {
        title_ = QString::fromUtf8(text);
    } else if ((tag == "p" || tag == "s" || tag == "h1" || tag == "h2") && blank >= 0) {
        // Counted within this call's result: the first line of every batch is 0.
        const auto line = qint32(lines.lines.size());
        if (tag != "s")
            lines.paragraphStarts.push_back(line);
        if (tag[0] == 'h')
            lines.headings.push_back(line);
        if (tag == "h1")
            lines.chapters.push_back(line);
        lines.lines.append(text.toByteArray());
    } else {
        fail(QStringLiteral("the conversion wrote a record it has no name for"));
    }
}

void Decoder::fail(const QString& reason, bool protectedContent)
{
    state_ = State::Failed;
    failure_ = reason;
    protected_ = protectedContent;
    pending_.clear();
}

} // namespace documents::conversionstream
