// Reads arbitrary bytes, as UTF-8, as a plain text book and cuts it into sentences: every
// paragraph's lines together hold exactly its characters but the blanks, in order, and the
// lines pass the book's checks. The first byte chooses the language.

#include "booklinescheck.h"

#include "documents/text/textbook.h"
#include "documents/xhtml/bodywalker.h"

namespace {

QString withoutBlanks(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const QString languages[] = {QString(), QStringLiteral("pt-BR"), QStringLiteral("en"),
                                        QStringLiteral("xx-invalid")};
    const QString& language = languages[data[0] % 4];
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    documents::BookLineWriter writer(language);
    documents::readTextBook(text, [&](const documents::Block& block) {
        writer.add(block);
        const documents::BookLines lines = writer.take();
        QString joined;
        for (const QByteArray& line : lines.lines)
            joined += QString::fromUtf8(line);
        FUZZ_CHECK(withoutBlanks(joined) == withoutBlanks(documents::spokenText(block.text)),
                   "a block's lines do not hold its text");
        checkBookLines(lines);
    });
    return 0;
}
