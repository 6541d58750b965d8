/*
 * Reads and changes an X server's keyboard state. Most functions work on the caller's connection,
 * and both key queries test one bit per keycode in a map the server fills. xSetLayout instead runs
 * setxkbmap as a child process and blocks until it ends, so it takes the display's name.
 */
#include "tests/support/x11/XKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace korvanta::test {

namespace {

// Keycode 38 is bit 6 of byte 4 (38 / 8 = 4, 38 % 8 = 6). The map has 32 bytes, so callers check
// keycode < 256 first.
bool bit(const char* bytes, unsigned keycode) {
    return (static_cast<unsigned char>(bytes[keycode / 8]) >> (keycode % 8)) & 1u;
}

}  // namespace

bool xKeyIsDown(Display* display, unsigned keycode) {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return keycode < 256 && bit(keys, keycode);
}

bool xKeyAutoRepeats(Display* display, unsigned keycode) {
    XKeyboardState state{};
    XGetKeyboardControl(display, &state);
    return keycode < 256 && bit(state.auto_repeats, keycode);
}

void xSetKeyAutoRepeat(Display* display, unsigned keycode, bool on) {
    XKeyboardControl control{};
    control.key = static_cast<int>(keycode);
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    // Without KBKey the mode would apply to the whole keyboard instead of this key.
    XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
    XSync(display, False);
}

unsigned xKeycodeForKeysym(Display* display, std::uint32_t keysym) {
    return XKeysymToKeycode(display, static_cast<KeySym>(keysym));
}

std::string xKeyName(Display* display, unsigned keycode) {
    const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
    const char* name = sym == NoSymbol ? nullptr : XKeysymToString(sym);
    return name ? name : "keycode " + std::to_string(keycode);
}

void xSetLayout(const std::string& display, const std::string& layout) {
    std::string args[] = {"setxkbmap", "-display", display, layout};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    pid_t pid = -1;
    // posix_spawnp returns its error number, so the message uses rc and not errno.
    if (const int rc = posix_spawnp(&pid, "setxkbmap", nullptr, nullptr, argv, environ); rc != 0)
        throw std::runtime_error(std::string("setxkbmap cannot be started (package x11-xkb-utils): ") +
                                 std::strerror(rc));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid for setxkbmap failed");
    // A child killed by a signal has no exit status, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("setxkbmap -display " + display + " " + layout + " failed");
}

}  // namespace korvanta::test
