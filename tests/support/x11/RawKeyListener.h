#pragma once
// Every key event the X server's keyboard processes, as XInput2 raw events on the root window:
// what reaches the server, before any window, focus or grab decides who gets it. A press of a
// key that is already down shows here too, so this is the strict listener for "one press".
//
//     korvanta::test::RawKeyListener raw(xvfb.display());   // throws without XInput 2
//     ... inject ...
//     raw.waitForCount(4, std::chrono::seconds(5));
//     raw.events();   // {70 down, 70 up, …}
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/x11/FocusedKeyWindow.h"

struct _XDisplay;

namespace korvanta::test {

class RawKeyListener {
public:
    using KeyEvent = FocusedKeyWindow::KeyEvent;

    explicit RawKeyListener(const std::string& display);
    ~RawKeyListener();
    RawKeyListener(const RawKeyListener&) = delete;
    RawKeyListener& operator=(const RawKeyListener&) = delete;

    // Reads until `count` events have arrived or the wall-clock timeout has passed; true when
    // they have.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout);
    // Reads every event that arrives during this wall-clock time.
    void readFor(std::chrono::milliseconds duration);
    const std::vector<KeyEvent>& events() const { return events_; }
    // The X server's time of each event, in milliseconds (its own clock), index by index.
    const std::vector<unsigned long>& times() const { return times_; }
    void clear() {
        events_.clear();
        times_.clear();
    }
    // The connection, for XKeyboard.h's questions.
    _XDisplay* display() const { return display_; }

private:
    void readUntil(std::chrono::steady_clock::time_point deadline, std::size_t count);

    _XDisplay* display_ = nullptr;
    int opcode_ = 0;
    std::vector<KeyEvent> events_;
    std::vector<unsigned long> times_;
};

}  // namespace korvanta::test
