#pragma once

#include <QString>

#include <stdexcept>

namespace text {

// A failure with a text meant for the user. The default error handler shows what() as UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
};

// A list refused an index or an entry.
class ListError : public Error {
public:
    using Error::Error;
};

} // namespace text
