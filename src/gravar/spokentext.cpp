/*
 * Gets the lines to be spoken from a path. readSpokenText asks openBook first: a book goes to
 * readBook, which runs a conversion to its end and gathers its batches, and a path openBook
 * answers with nothing is read as a plain text file. On both routes the log gets the detail of a
 * failure, while the caller gets a text::Error with a message for the user. Only the book route
 * sets utf8, which lineText relies on to decode each line.
 */
#include "spokentext.h"

#include "documents/block.h"
#include "documents/conversion/bookopening.h"
#include "documents/conversion/conversion.h"
#include "logging.h"
#include "messages/messages.h"
#include "text/codepage.h"
#include "text/error.h"

namespace gravar {

QString SpokenText::lineText(qint32 line) const
{
    const QByteArrayView bytes = lines.at(line);
    return utf8 ? QString::fromUtf8(bytes) : text::CodePage::system().toUnicode(bytes);
}

namespace {

SpokenText readBook(documents::BookToConvert toConvert)
{
    // Declared before the conversion, so destroyed after it: the connected lambda writes into it
    // by reference.
    documents::BookLines book;
    documents::Conversion conversion(documents::Conversion::installedProgram(), toConvert.arguments,
                                     std::move(toConvert.file));
    // Connected before the start, so that the first lines are caught too.
    QObject::connect(&conversion, &documents::Conversion::linesArrived,
                     [&book](const documents::BookLines& lines) { book.append(lines); });
    try {
        conversion.startAndWaitForFirstLines();
        conversion.waitUntilEnded();
    } catch (const documents::DocumentError& error) {
        qCWarning(lcGravar).noquote() << "Cannot read the book:" << QString::fromUtf8(error.what());
        throw text::Error(messages::shown(error.protectedContent() ? messages::Id::ProtectedBook
                                                                   : messages::Id::InvalidFile));
    }
    SpokenText text;
    text.lines.appendLines(book.lines);
    text.utf8 = true;
    text.title = conversion.title();
    text.chapters = book.chapters;
    return text;
}

} // namespace

SpokenText readSpokenText(const QByteArray& path)
{
    std::optional<documents::BookToConvert> book;
    try {
        book = documents::openBook(path);
    } catch (const documents::DocumentError& error) {
        qCWarning(lcGravar).noquote() << "Cannot read the book:" << QString::fromUtf8(error.what());
        throw text::Error(messages::shown(messages::Id::InvalidFile));
    }
    // Without a book, utf8 stays false and title and chapters stay empty.
    if (book)
        return readBook(std::move(*book));
    SpokenText text;
    try {
        // The workers are forked from this process: they must find the text whole in memory
        // of its own.
        text.lines.readFile(path, text::FileHolding::Read);
    } catch (const std::exception& failure) {
        qCWarning(lcGravar).noquote() << QString::fromUtf8(failure.what());
        throw text::Error(messages::shown(messages::Id::InvalidFile));
    }
    return text;
}

} // namespace gravar
