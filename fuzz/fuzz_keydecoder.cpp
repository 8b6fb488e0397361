// Feeds arbitrary bytes to the terminal's key decoder, cut into reads of arbitrary sizes, and
// checks that every byte is taken and that no command key comes out that was not typed.
//
// The first input byte steers the run: its low bit picks how the terminal writes characters
// (UTF-8 or single bytes), the rest of it the first read's size; each read's size after that
// is the byte the previous read ended on. Decoding must end (libFuzzer's timeout catches a
// decoder that never does), and then the keys typed after the bytes must come out as typed.
//
// A command key was typed when its own byte was (CR or LF for Enter), or when a sequence
// could have sent it: each sequence starts with Esc or a C1 control (0x80 to 0x9F) and gives
// at most one key.

#include "check.h"

#include "terminal/keys/keydecoder.h"

#include <QString>

#include <algorithm>
#include <string_view>

using terminal::KeyDecoder;

namespace {

bool startsSequence(unsigned char byte)
{
    return byte == 0x1b || (byte >= 0x80 && byte <= 0x9f);
}

// The bytes a key's character is typed as, beside the sequences.
bool typesCharacter(unsigned char byte, QChar character)
{
    if (character == u'\r')
        return byte == '\r' || byte == '\n';
    return byte == character.unicode();
}

void checkCommandsWereTyped(std::string_view bytes, const QString& decoded)
{
    const auto sequences = std::count_if(bytes.begin(), bytes.end(), [](char byte) {
        return startsSequence(static_cast<unsigned char>(byte));
    });
    for (const QChar command : QStringLiteral("\r\x1b +-*/0123456789")) {
        const auto typed = std::count_if(bytes.begin(), bytes.end(), [command](char byte) {
            return typesCharacter(static_cast<unsigned char>(byte), command);
        });
        const auto came = decoded.count(command);
        FUZZ_CHECK(came <= typed + sequences,
                   "the key %d came %lld times from %lld bytes of it and %lld sequences",
                   command.unicode(), static_cast<long long>(came), static_cast<long long>(typed),
                   static_cast<long long>(sequences));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto characters =
        (data[0] & 1) ? KeyDecoder::Characters::Utf8 : KeyDecoder::Characters::SingleBytes;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder decoder("xterm", characters);
    QString decoded;
    size_t read = std::max(1, data[0] >> 1);
    for (size_t at = 0; at < bytes.size();) {
        read = std::min(read, bytes.size() - at);
        decoded += textOf(decoder.decode(QByteArray(bytes.data() + at, qsizetype(read))));
        at += read;
        read = std::max<size_t>(1, static_cast<unsigned char>(bytes[at - 1]));
    }
    decoded += textOf(decoder.decodeWaiting());
    checkCommandsWereTyped(bytes, decoded);

    const QString after = textOf(decoder.decode(" +\r")) + textOf(decoder.decodeWaiting());
    FUZZ_CHECK(after == QStringLiteral(" +\r"), "the keys after the bytes came as \"%s\"",
               qPrintable(after));
    return 0;
}
