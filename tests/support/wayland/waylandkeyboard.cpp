// lorvik-test-keyboard: a keyboard on a Wayland compositor, for the screen reader tests to type
// on as a user does, through the virtual keyboard protocol (zwp_virtual_keyboard_v1).
//
//   WAYLAND_DISPLAY=... lorvik-test-keyboard
//
// It reads one line at a time from standard input, "type KEY..." or "type-at-once KEY...",
// types the keys (X key names such as Down, KP_Add, KP_Enter, Num_Lock, each pressed and
// released, or only pressed or released with ":press" or ":release" after the name), 0.15 s
// apart or with no pause, and answers "ok" (or "error: why") on standard output once the
// compositor has had them all.
//
// The keymap is the standard one of libxkbcommon (layout "us"), with the keys by their evdev
// codes, as a real keyboard sends them: Orca matches keys by their codes. The compositor does
// not work out the modifiers of a virtual keyboard; this one does, and sends them with each
// key, Num Lock as a locked Mod2. It stays one keyboard for as long as it runs, so that Num
// Lock stays on between lines, as on a real keyboard.

#include "posix/filedescriptor.h"
#include "posix/interrupted.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto KeyGap = 150ms;

template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using Context = std::unique_ptr<xkb_context, Deleter<xkb_context, xkb_context_unref>>;
using Keymap = std::unique_ptr<xkb_keymap, Deleter<xkb_keymap, xkb_keymap_unref>>;
using State = std::unique_ptr<xkb_state, Deleter<xkb_state, xkb_state_unref>>;
struct FreeText {
    void operator()(char* text) const { std::free(text); }
};

// The globals the keyboard needs, as the compositor announces them.
struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
};

void announceGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                    uint32_t /*version*/)
{
    auto* globals = static_cast<Globals*>(data);
    if (!globals->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        globals->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void removeGlobal(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener{announceGlobal, removeGlobal};

struct Key {
    xkb_keycode_t code;
    bool press;
    bool release;
};

class Keyboard {
public:
    Keyboard()
        : display_(wl_display_connect(nullptr))
    {
        if (!display_)
            throw std::runtime_error("no Wayland compositor to connect to (WAYLAND_DISPLAY)");
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &RegistryListener, &globals_);
        wl_display_roundtrip(display_);
        if (!globals_.seat || !globals_.keyboards)
            throw std::runtime_error("the compositor has no seat or no virtual keyboard protocol");
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals_.keyboards,
                                                                            globals_.seat);
        loadKeymap();
    }

    ~Keyboard()
    {
        if (keyboard_)
            zwp_virtual_keyboard_v1_destroy(keyboard_);
        if (globals_.keyboards)
            zwp_virtual_keyboard_manager_v1_destroy(globals_.keyboards);
        if (globals_.seat)
            wl_seat_destroy(globals_.seat);
        wl_registry_destroy(registry_);
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }

    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    Key keyNamed(const std::string& word) const
    {
        const std::string::size_type colon = word.find(':');
        const std::string name = word.substr(0, colon);
        const std::string half = colon == std::string::npos ? "" : word.substr(colon + 1);
        if (half != "" && half != "press" && half != "release")
            throw std::runtime_error("no key " + word);
        const xkb_keysym_t symbol = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        const xkb_keycode_t code = symbol == XKB_KEY_NoSymbol ? 0 : codeOf(symbol);
        if (!code)
            throw std::runtime_error("no key " + word + " on this keyboard");
        return {code, half != "release", half != "press"};
    }

    void type(const std::vector<Key>& keys, std::chrono::milliseconds gap)
    {
        for (const Key& key : keys) {
            if (key.press)
                send(key.code, XKB_KEY_DOWN);
            if (key.release)
                send(key.code, XKB_KEY_UP);
            if (wl_display_roundtrip(display_) < 0)
                throw std::runtime_error("the compositor went away");
            std::this_thread::sleep_for(gap);
        }
    }

private:
    void loadKeymap()
    {
        context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap_.reset(context_ ? xkb_keymap_new_from_names(context_.get(), &names,
                                                           XKB_KEYMAP_COMPILE_NO_FLAGS)
                               : nullptr);
        if (!keymap_)
            throw std::runtime_error("no standard keymap from libxkbcommon");
        state_.reset(xkb_state_new(keymap_.get()));
        const std::unique_ptr<char, FreeText> text(
            xkb_keymap_get_as_string(keymap_.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
        const size_t size = std::strlen(text.get()) + 1;
        const posix::FileDescriptor file(memfd_create("lorvik-test-keymap", MFD_CLOEXEC));
        if (!file || posix::retryOnInterrupt([&] { return write(file.get(), text.get(), size); }) !=
                         ssize_t(size))
            throw std::runtime_error("cannot write the keymap for the compositor");
        zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.get(),
                                       uint32_t(size));
        wl_display_roundtrip(display_);
    }

    // The key that gives the symbol at any of its levels: the key itself, whatever the
    // modifiers (Num Lock's state decides what a keypad key gives).
    xkb_keycode_t codeOf(xkb_keysym_t symbol) const
    {
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_.get());
             code <= xkb_keymap_max_keycode(keymap_.get()); ++code) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_.get(), code, 0);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t* symbols = nullptr;
                const int count =
                    xkb_keymap_key_get_syms_by_level(keymap_.get(), code, 0, level, &symbols);
                for (int i = 0; i < count; ++i) {
                    if (symbols[i] == symbol)
                        return code;
                }
            }
        }
        return 0;
    }

    void send(xkb_keycode_t code, xkb_key_direction direction)
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const auto milliseconds =
            uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
        // Evdev codes are the keymap's codes less 8.
        zwp_virtual_keyboard_v1_key(keyboard_, milliseconds, code - 8,
                                    direction == XKB_KEY_DOWN ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                              : WL_KEYBOARD_KEY_STATE_RELEASED);
        if (xkb_state_update_key(state_.get(), code, direction) & XKB_STATE_MODS_EFFECTIVE) {
            zwp_virtual_keyboard_v1_modifiers(
                keyboard_, xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_DEPRESSED),
                xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LATCHED),
                xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LOCKED),
                xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE));
        }
    }

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    Context context_;
    Keymap keymap_;
    State state_;
};

void typeLine(Keyboard& keyboard, const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command != "type" && command != "type-at-once")
        throw std::runtime_error("no command " + command);
    std::vector<Key> keys;
    for (std::string word; words >> word;)
        keys.push_back(keyboard.keyNamed(word));
    keyboard.type(keys, command == "type" ? KeyGap : 0ms);
}

} // namespace

int main()
{
    try {
        Keyboard keyboard;
        std::cout << "ready" << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
            try {
                typeLine(keyboard, line);
                std::cout << "ok" << std::endl;
            } catch (const std::runtime_error& error) {
                std::cout << "error: " << error.what() << std::endl;
            }
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "lorvik-test-keyboard: " << error.what() << '\n';
        return 1;
    }
}
