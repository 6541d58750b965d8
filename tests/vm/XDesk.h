#pragma once
// A user's hand on a private X server: find a top-level window by title, click into it, type a
// key, all through XTest. The header leaves Xlib out (its macros clash with GoogleTest).
#include <string>

struct _XDisplay;

namespace korvanta::test {

class XDesk {
public:
    explicit XDesk(const std::string& display);
    ~XDesk();
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    bool ok() const { return display_ != nullptr; }
    _XDisplay* display() const { return display_; }
    // A viewable top-level window with this title, waited for up to timeoutMs: its position.
    bool find(const std::string& title, int& x, int& y, int timeoutMs);
    void click(int x, int y);
    // A key by its X keysym name ("Down", "Return", "Escape").
    void key(const std::string& keysym);

private:
    _XDisplay* display_;
};

}  // namespace korvanta::test
