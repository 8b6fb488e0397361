#include "spokentext.h"

#include "classlib/text/codepage.h"
#include "classlib/text/error.h"
#include "documents/conversion/conversion.h"
#include "documents/format.h"
#include "logging.h"
#include "messages/messages.h"

namespace gravar {

QString SpokenText::lineText(qint32 line) const
{
    const QByteArrayView bytes = lines.at(line);
    return utf8 ? QString::fromUtf8(bytes) : classlib::CodePage::system().toUnicode(bytes);
}

namespace {

SpokenText readBook(const QByteArray& path, documents::Format format)
{
    documents::BookLines book;
    documents::Conversion conversion(documents::Conversion::installedProgram(), path);
    QObject::connect(&conversion, &documents::Conversion::linesArrived,
                     [&book](const documents::BookLines& lines) { book.append(lines); });
    try {
        conversion.startAndWaitForFirstLines();
        conversion.waitUntilEnded();
    } catch (const documents::DocumentError& error) {
        qCWarning(lcGravar).noquote() << "Cannot read the" << documents::formatName(format)
                                      << "book:" << QString::fromUtf8(error.what());
        throw classlib::Error(messages::shown(
            error.protectedContent() ? messages::Id::ProtectedBook : messages::Id::InvalidFile));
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
    if (const documents::Format format = documents::detectFormat(path);
        format != documents::Format::PlainText)
        return readBook(path, format);
    SpokenText text;
    try {
        // The workers are forked from this process: they must find the text whole in memory
        // of its own.
        text.lines.readFile(path, classlib::FileHolding::Read);
    } catch (const std::exception& failure) {
        qCWarning(lcGravar).noquote() << QString::fromUtf8(failure.what());
        throw classlib::Error(messages::shown(messages::Id::InvalidFile));
    }
    return text;
}

} // namespace gravar
