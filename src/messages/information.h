#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace messages {

enum class Program { Reader, Gravar };

// What `--help` or `--version` as the first argument asks of the program: the text to print
// on standard output before it ends. Only when no file has that name: the first argument is
// the text's name, and a file called "--help" is read as any other. Nothing otherwise.
std::optional<QString> informationAsked(Program program, const QByteArray& firstArgument);

} // namespace messages
