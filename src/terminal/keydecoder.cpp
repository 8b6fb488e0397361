#include "keydecoder.h"

#include <termkey.h>

#include <stdexcept>

namespace terminal {

namespace {

constexpr char16_t EnterCharacter = 13;
constexpr char16_t EscCharacter = 27;
constexpr char16_t SpaceCharacter = 32;

std::optional<QChar> characterOfSymbol(TermKeySym symbol)
{
    switch (symbol) {
    case TERMKEY_SYM_ENTER:
        return QChar(EnterCharacter);
    case TERMKEY_SYM_ESCAPE:
        return QChar(EscCharacter);
    case TERMKEY_SYM_SPACE:
        return QChar(SpaceCharacter);
    default:
        return std::nullopt;
    }
}

std::optional<QChar> characterOf(const TermKeyKey& key)
{
    const bool withCtrl = key.modifiers & TERMKEY_KEYMOD_CTRL;
    const bool withAlt = key.modifiers & TERMKEY_KEYMOD_ALT;
    switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
        // LF comes as Ctrl-J: tmux sends it for the keypad's Enter.
        if (withCtrl && !withAlt && key.code.codepoint == 'j')
            return QChar(EnterCharacter);
        if (withCtrl || withAlt || key.code.codepoint > 0xFFFF)
            return std::nullopt;
        return QChar(char16_t(key.code.codepoint));
    case TERMKEY_TYPE_KEYSYM:
        if (key.modifiers != 0)
            return std::nullopt;
        return characterOfSymbol(key.code.sym);
    default:
        return std::nullopt;
    }
}

} // namespace

KeyDecoder::KeyDecoder(const QByteArray& term)
    // An abstract instance: libtermkey neither reads the terminal nor writes to it (it would
    // switch the keypad to application mode, whose keys the Linux console's entry reads
    // wrongly), and leaves its settings to TerminalModes. Keypad keys count as the keys they
    // are marked with.
    : termKey_(termkey_new_abstract(term.isEmpty() ? "xterm" : term.constData(),
                                    TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP))
{
    if (!termKey_)
        throw std::runtime_error("libtermkey cannot decode the keys of this terminal");
}

KeyDecoder::~KeyDecoder()
{
    termkey_destroy(termKey_);
}

QString KeyDecoder::decode(const QByteArray& bytes)
{
    qsizetype pushed = 0;
    QString characters;
    // libtermkey takes what fits its buffer; decoding makes room for the rest.
    while (pushed < bytes.size()) {
        const size_t taken =
            termkey_push_bytes(termKey_, bytes.constData() + pushed, size_t(bytes.size() - pushed));
        pushed += qsizetype(taken);
        characters += decodeAvailable();
        if (taken == 0 && waiting_)
            characters += decodeWaiting(); // a full buffer of an unfinished sequence
    }
    return characters;
}

int KeyDecoder::waitMilliseconds() const
{
    return termkey_get_waittime(termKey_);
}

QString KeyDecoder::decodeWaiting()
{
    QString characters;
    TermKeyKey key;
    while (termkey_getkey_force(termKey_, &key) == TERMKEY_RES_KEY) {
        if (const auto character = characterOf(key))
            characters += *character;
    }
    waiting_ = false;
    return characters;
}

QString KeyDecoder::decodeAvailable()
{
    QString characters;
    TermKeyKey key;
    TermKeyResult result;
    while ((result = termkey_getkey(termKey_, &key)) == TERMKEY_RES_KEY) {
        if (const auto character = characterOf(key))
            characters += *character;
    }
    waiting_ = result == TERMKEY_RES_AGAIN;
    return characters;
}

} // namespace terminal
