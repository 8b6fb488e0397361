// Reads arbitrary bytes as a number and checks the result against std::from_chars under the
// program's rules: leading spaces only, then an optional sign and decimal digits, or "$", "x",
// "X", "0x" or "0X" and hexadecimal digits with no sign; the whole text used; the value in
// the signed 32-bit range; a value of 0 whenever the reading fails.

#include "check.h"

#include "text/toint32.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The whole of digits as one number of that base; from_chars alone would take a sign too.
std::optional<std::int32_t> parseAll(std::string_view digits, int base, bool negative)
{
    if (digits.empty())
        return std::nullopt;
    for (char c : digits) {
        if (base == 16 ? !isHexDigit(c) : !isDecimalDigit(c))
            return std::nullopt;
    }
    // from_chars reads the minus sign itself, so the negative range comes out right.
    std::string withSign = negative ? "-" : "";
    withSign += digits;
    std::int32_t value = 0;
    const auto [end, error] =
        std::from_chars(withSign.data(), withSign.data() + withSign.size(), value, base);
    if (error != std::errc() || end != withSign.data() + withSign.size())
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> referenceValue(std::string_view text)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (startsWith(text, prefix))
            return parseAll(text.substr(prefix.size()), 16, false);
    }
    const bool negative = startsWith(text, "-");
    if (negative || startsWith(text, "+"))
        text.remove_prefix(1);
    return parseAll(text, 10, negative);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = referenceValue(text);
    const text::Int32Conversion conversion =
        text::toInt32(QByteArrayView(text.data(), qsizetype(text.size())));

    FUZZ_CHECK(conversion.ok == expected.has_value(), "\"%.*s\" read %s", int(size), text.data(),
               conversion.ok ? "as a number" : "as no number");
    FUZZ_CHECK(conversion.value == expected.value_or(0), "\"%.*s\" read as %d, expected %d",
               int(size), text.data(), conversion.value, expected.value_or(0));
    return 0;
}
