#pragma once
// Questions to an X server's keyboard, for tests: which keys are down, which keys auto-repeat.
// Each is one round trip on the given connection (FocusedKeyWindow::display(), say). Lets tests
// check the server without including Xlib, whose macros (None, Bool, Status …) clash with
// GoogleTest.
#include <cstdint>
#include <string>

struct _XDisplay;

namespace korvanta::test {

// The key is down at the server (XQueryKeymap).
bool xKeyIsDown(_XDisplay* display, unsigned keycode);
// The key's per-key auto-repeat flag (XGetKeyboardControl).
bool xKeyAutoRepeats(_XDisplay* display, unsigned keycode);
// Sets that flag (XChangeKeyboardControl with KBKey | KBAutoRepeatMode) and waits until it is set.
void xSetKeyAutoRepeat(_XDisplay* display, unsigned keycode, bool on);
// The server's keycode for a keysym, 0 when no key has it (XKeysymToKeycode).
unsigned xKeycodeForKeysym(_XDisplay* display, std::uint32_t keysym);
// What the key types without modifiers on the connection's keymap, as a keysym name ("z", "F4",
// "Up"); "keycode N" when it types nothing. The keymap is the one the connection last learned:
// open the connection after a layout change.
std::string xKeyName(_XDisplay* display, unsigned keycode);
// Switches the server's keyboard layout ("us", "de", "fr") with setxkbmap; throws
// std::runtime_error when that fails.
void xSetLayout(const std::string& display, const std::string& layout);

}  // namespace korvanta::test
