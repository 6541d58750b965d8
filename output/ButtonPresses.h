#pragma once
// One button press per shift, shaped for games that read a controller once per frame.
//
// A controller sink (the virtual controller on Linux) gives each shift direction a button.
// ButtonPresses turns each shift into one press of its button, held and released by the same
// rules as the keys of OneKeyboard: down for kShortestPressMs, up for kShortestGapMs before the
// same button goes down again, and no press sooner than kShortestGapMs after the last press of
// either button, so that a game reading once per frame at 30 or 60 Hz sees every press, every gap
// and the order of the shifts. A shift that cannot press yet waits in line; the waits run on a
// Timer, never as a sleep, so the caller returns at once.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "core/Timer.h"
#include "platform/Clock.h"

namespace korvanta {

enum class ShiftButton { Up, Down };

// How a button press reaches the host: the backend's one operation.
class ButtonPort {
public:
    virtual ~ButtonPort() = default;
    // Called by ButtonPresses: the button goes down (or up) at the host now.
    virtual void setButton(ShiftButton button, bool down) = 0;
};

// Single-threaded: the UI thread only.
class ButtonPresses {
public:
    // timer: interval kKeyTimerMs, disabled. It runs only while a press or a release waits.
    ButtonPresses(ButtonPort& port, platform::Clock& clock, std::unique_ptr<Timer> timer);
    ~ButtonPresses();  // every button up
    ButtonPresses(const ButtonPresses&) = delete;
    ButtonPresses& operator=(const ButtonPresses&) = delete;

    // One press of the button for one shift: now when the rules allow it, else when they do.
    void press(ShiftButton button);
    // Every button up now; presses still waiting are dropped (the sink is going away).
    void releaseAll();

    bool isDown(ShiftButton button) const { return state(button).downSince.has_value(); }
    std::size_t waitingPresses() const { return waiting_.size(); }

private:
    struct Button {
        std::optional<std::uint32_t> downSince;  // tick of its press while down
        std::optional<std::uint32_t> upSince;    // tick of its last release
    };
    Button& state(ShiftButton b) { return buttons_[static_cast<std::size_t>(b)]; }
    const Button& state(ShiftButton b) const { return buttons_[static_cast<std::size_t>(b)]; }
    void run();  // what is due now: releases, then the first waiting press
    bool mayPress(ShiftButton b, std::uint32_t now) const;

    ButtonPort& port_;
    platform::Clock& clock_;
    std::unique_ptr<Timer> timer_;
    // What is always true here:
    // - a button is down at the host exactly when its downSince is set; nothing else is down
    //   because of Korvanta.
    // - a press goes out only when its button is up, at least kShortestGapMs after that button's
    //   release and after lastPress_; a release only kShortestPressMs or more after its press
    //   (releaseAll excepted).
    // - waiting_ holds the shifts not pressed yet, in the order they came; they go out in that
    //   order, so a game sees the shifts in the order the lever made them.
    // - the timer runs exactly while a button is down or a press waits.
    std::array<Button, 2> buttons_{};
    std::deque<ShiftButton> waiting_;
    std::optional<std::uint32_t> lastPress_;
};

}  // namespace korvanta
