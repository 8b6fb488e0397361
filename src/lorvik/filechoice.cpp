/*
 * Decides whether the command line goes on as it came or first gets a file from an open dialog. A
 * named file, a start not marked as the menu's, or reading in a terminal each settle it without
 * asking.
 */
#include "filechoice.h"

#include "classlib/opendialog.h"
#include "messages/messages.h"
#include "terminal/frontendchoice.h"

#include <QFile>

namespace {

bool startedFromMenu()
{
    return qEnvironmentVariable("LORVIK_ESCOLHER") == QLatin1String("1");
}

} // namespace

std::optional<QList<QByteArray>> withChosenFile(QList<QByteArray> arguments)
{
    // The first argument is the program's own name, so a size of 1 means no file.
    const bool fileNamed = arguments.size() > 1;
    if (fileNamed || !startedFromMenu() || terminal::readsInTerminal())
        return arguments;
    classlib::OpenDialog dialog;
    dialog.title = messages::shown(messages::Id::ChooserTitle);
    dialog.filters = {messages::shown(messages::Id::TextFilesFilter),
                      messages::shown(messages::Id::BooksFilter),
                      messages::shown(messages::Id::AllFilesFilter)};
    const std::optional<QString> chosen = dialog.execute();
    if (!chosen)
        return std::nullopt;
    // As the command line would have named it: in the file system's encoding.
    arguments.append(QFile::encodeName(*chosen));
    return arguments;
}
