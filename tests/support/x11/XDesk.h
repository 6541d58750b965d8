#pragma once
// A user's hand on an X server: find a viewable top-level window by title, click into it, type a
// key, all through XTest. The header leaves Xlib out (its macros clash with GoogleTest).
//
// While an XDesk lives, an error about a window that vanished while find looked at it (the
// application's start-up windows and menus come and go) only makes that window "not this one";
// Xlib's default handler would end the test process. The destructor puts the previous handler back.
#include <optional>
#include <string>

struct _XDisplay;

namespace korvanta::test {

class XDesk {
public:
    // A top-level window: its X id and its position on the screen.
    struct TopLevel {
        unsigned long id = 0;
        int x = 0, y = 0;
    };

    explicit XDesk(const std::string& display);
    ~XDesk();
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    bool ok() const { return display_ != nullptr; }
    _XDisplay* display() const { return display_; }
    // A viewable top-level window titled `title` (WM_NAME) and wider than minWidth pixels,
    // waited for up to timeoutMs.
    std::optional<TopLevel> find(const std::string& title, int timeoutMs, int minWidth = 0);
    // The window's _NET_WM_NAME, the title window managers show; empty when it has none.
    std::string netWmName(unsigned long window);
    void click(int x, int y);
    // A key by its X keysym name ("Down", "Return", "Escape", "1").
    void key(const std::string& keysym);

private:
    _XDisplay* display_;
    void (*previousHandler_)();  // Xlib's XErrorHandler, kept without Xlib's types
};

}  // namespace korvanta::test
