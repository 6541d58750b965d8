#pragma once
// An X client window that holds the input focus and records the keys it receives: the stand-in
// for the game in end-to-end tests of key injection.
//
//     korvanta::test::XvfbServer xvfb;
//     korvanta::test::FocusedKeyWindow window(xvfb.display());   // mapped and focused
//     ... inject F4 press and release ...
//     window.waitUntil([&] { return window.releases(70) == 1; }, std::chrono::seconds(5));
//     EXPECT_EQ(window.presses(70), 1);
//
// It takes the focus with XSetInputFocus, so no window manager is needed. It reads events only
// inside waitUntil and readFor, on the calling thread. X keycodes are Linux key code + 8 on
// Xvfb: F4 = 70, F3 = 69.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

struct _XDisplay;

namespace korvanta::test {

class FocusedKeyWindow {
public:
    struct KeyEvent {
        unsigned keycode;
        bool press;  // false: release
        friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
        friend std::ostream& operator<<(std::ostream& out, const KeyEvent& e);  // "70 down", "70 up"
    };

    // Opens its own connection to the display, maps a window, waits until it is mapped and
    // gives it the focus. Throws std::runtime_error when any of that fails.
    explicit FocusedKeyWindow(const std::string& display);
    // Listens to the key events of another client's window that has the focus (a game's): X
    // hands each event to every client that selected it. It asks for detectable auto-repeat, as
    // the game's toolkit does, so that a repeat is a press without a release before it. Throws std::runtime_error when the
    // display does not open or that window does not have the focus.
    FocusedKeyWindow(const std::string& display, unsigned long focusedWindow);
    ~FocusedKeyWindow();
    FocusedKeyWindow(const FocusedKeyWindow&) = delete;
    FocusedKeyWindow& operator=(const FocusedKeyWindow&) = delete;

    // Reads events until done() is true (checked before each wait) or the timeout has passed on
    // the wall clock; returns done() at the end.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Reads every event that arrives during this wall-clock time.
    void readFor(std::chrono::milliseconds duration);

    int presses(unsigned keycode) const;
    int releases(unsigned keycode) const;
    const std::vector<KeyEvent>& events() const { return events_; }
    void clear() { events_.clear(); }

    // The window has the input focus now (a round trip).
    bool focused() const;
    // Its own connection, for checks such as XQueryKeymap or XGetKeyboardControl.
    _XDisplay* display() const { return display_; }

private:
    void readPending();
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    std::vector<KeyEvent> events_;
};

}  // namespace korvanta::test
