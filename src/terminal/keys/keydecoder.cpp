#include "keydecoder.h"

#include "sequencefilter.h"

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

// The key the keyboard would report for a typed character.
int qtKeyOf(QChar character)
{
    switch (character.unicode()) {
    case EnterCharacter:
        return Qt::Key_Return;
    case EscCharacter:
        return Qt::Key_Escape;
    default:
        return character.toUpper().unicode(); // Qt's keys for printable characters
    }
}

// The keys typing no character that the reader takes: a function key alone, and Ctrl with the
// arrows and Page keys that move by paragraph and chapter.
std::optional<TerminalKey> commandKeyOf(const TermKeyKey& key)
{
    constexpr int LastFunctionKey = 12;
    if (key.type == TERMKEY_TYPE_FUNCTION && key.modifiers == 0 && key.code.number >= 1 &&
        key.code.number <= LastFunctionKey)
        return TerminalKey{Qt::Key_F1 + key.code.number - 1, Qt::NoModifier, {}};
    if (key.type != TERMKEY_TYPE_KEYSYM || key.modifiers != TERMKEY_KEYMOD_CTRL)
        return std::nullopt;
    switch (key.code.sym) {
    case TERMKEY_SYM_UP:
        return TerminalKey{Qt::Key_Up, Qt::ControlModifier, {}};
    case TERMKEY_SYM_DOWN:
        return TerminalKey{Qt::Key_Down, Qt::ControlModifier, {}};
    case TERMKEY_SYM_PAGEUP:
        return TerminalKey{Qt::Key_PageUp, Qt::ControlModifier, {}};
    case TERMKEY_SYM_PAGEDOWN:
        return TerminalKey{Qt::Key_PageDown, Qt::ControlModifier, {}};
    default:
        return std::nullopt;
    }
}

void addKey(TerminalKeys& keys, const TermKeyKey& key)
{
    if (const auto character = characterOf(key))
        keys.append({qtKeyOf(*character), Qt::NoModifier, QString(*character)});
    else if (const auto command = commandKeyOf(key))
        keys.append(*command);
}

} // namespace

QString textOf(const TerminalKeys& keys)
{
    QString text;
    for (const TerminalKey& key : keys)
        text += key.text;
    return text;
}

KeyDecoder::KeyDecoder(const QByteArray& term, Characters characters)
    // An abstract instance: libtermkey neither reads the terminal nor writes to it (it would
    // switch the keypad to application mode, whose keys the Linux console's entry reads
    // wrongly), and leaves its settings to TerminalModes. Keypad keys count as the keys they
    // are marked with. An abstract instance does not look at the locale, so the characters'
    // encoding is said: taken byte by byte, the bytes 0x90, 0x9B and 0x9D inside a UTF-8
    // character (a closing quote, Cyrillic) would open escape sequences.
    : termKey_(termkey_new_abstract(
          term.isEmpty() ? "xterm" : term.constData(),
          TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP |
              (characters == Characters::Utf8 ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW)))
    , filter_(std::make_unique<SequenceFilter>(characters))
{
    if (!termKey_)
        throw std::runtime_error("libtermkey cannot decode the keys of this terminal");
}

KeyDecoder::~KeyDecoder()
{
    termkey_destroy(termKey_);
}

TerminalKeys KeyDecoder::decode(const QByteArray& bytes)
{
    return pushAndDecode(filter_->take(bytes));
}

bool KeyDecoder::waiting() const
{
    return waiting_ || filter_->holding();
}

TerminalKeys KeyDecoder::pushAndDecode(const QByteArray& bytes)
{
    qsizetype pushed = 0;
    TerminalKeys characters;
    // libtermkey takes what fits its buffer, nothing at all ((size_t)-1) when it is full;
    // decoding makes room for the rest.
    while (pushed < bytes.size()) {
        const size_t taken =
            termkey_push_bytes(termKey_, bytes.constData() + pushed, size_t(bytes.size() - pushed));
        if (taken != size_t(-1))
            pushed += qsizetype(taken);
        characters += decodeAvailable();
        // A buffer still full holds one unfinished sequence: no byte to come can finish it
        // here, so its bytes are taken as the keys they make by themselves.
        if (termkey_get_buffer_remaining(termKey_) == 0)
            characters += decodeForced();
    }
    return characters;
}

int KeyDecoder::waitMilliseconds() const
{
    return termkey_get_waittime(termKey_);
}

TerminalKeys KeyDecoder::decodeWaiting()
{
    const TerminalKeys characters = pushAndDecode(filter_->release());
    return characters + decodeForced();
}

TerminalKeys KeyDecoder::decodeForced()
{
    TerminalKeys characters;
    TermKeyKey key{};
    while (termkey_getkey_force(termKey_, &key) == TERMKEY_RES_KEY)
        addKey(characters, key);
    waiting_ = false;
    return characters;
}

TerminalKeys KeyDecoder::decodeAvailable()
{
    TerminalKeys characters;
    TermKeyKey key{};
    TermKeyResult result;
    while ((result = termkey_getkey(termKey_, &key)) == TERMKEY_RES_KEY)
        addKey(characters, key);
    waiting_ = result == TERMKEY_RES_AGAIN;
    return characters;
}

} // namespace terminal
