#pragma once
// A game that reads the keyboard once per frame: an SDL 2 window on an X display that has the
// focus and, at every 60 Hz frame, pumps its events (recording every key event with its repeat
// flag) and then reads SDL_GetKeyboardState (recording every key down). Many games do exactly
// this; a press that begins and ends between two frames never shows in the state, and SDL's X11
// backend takes a release and a press of one key in the same millisecond for auto-repeat (it
// drops the release and marks the press as a repeat).
//
//     FrameReadingGame game(xvfb.display());     // window mapped and focused, frames running
//     game.startRecording(seed);                 // the next frame comes at a random phase
//     ... inject keys on the wall clock ...
//     const FrameReadingGame::Record r = game.stopRecording();
//     r.looks;                                   // every frame: when it read, which keys were down
//     r.events;                                  // every key event the frames pumped
//
// The looks are those of a game whose frames come exactly on time. The frames here run on a
// thread that a loaded machine wakes late, and a look taken then would read what arrived up to
// that moment, so a press or gap could fall between looks that a punctual game would see. So
// each key event SDL makes carries the X server's time of the X event it came from, and each
// look is SDL's keyboard state replayed from those events up to the look's due time on the
// server's clock; SDL's own state machine decides (its auto-repeat detection drops a release),
// the thread's timing does not. How late the thread pumped is kept as a figure only.
//
// A 30 Hz game is every second look of the record (both phases: even and odd looks): the state a
// frame reads depends only on the events that arrived before it, not on how often SDL pumped
// before. The frames run on a thread of their own, which owns SDL's video subsystem (one per
// process: create one FrameReadingGame per process). The DISPLAY variable is set to the display.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvanta::test {

class FrameReadingGame {
public:
    static constexpr double kFrameMs = 1000.0 / 60.0;

    struct Key {
        int sym;       // SDL_Keycode: what the key types on the active layout
        int scancode;  // SDL_Scancode: the key's place
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyEvent {
        Key key;
        bool down;
        bool repeat;  // SDL marked the press as auto-repeat
        double ms;    // the X server's time of its X event, since recording began
    };
    struct Look {
        double ms;  // the frame's due time on the X server's clock, since recording began
        std::vector<Key> down;
    };
    struct Record {
        std::vector<KeyEvent> events;
        std::vector<Look> looks;
        std::vector<double> pumpLateMs;  // per frame the thread ran: how much later than due
    };

    // Starts SDL's video on the display in a thread of its own, opens a window, gives it the input
    // focus (no window manager needed) and waits until SDL reports it focused. Throws
    // std::runtime_error when any of that fails within 10 s.
    explicit FrameReadingGame(const std::string& display);
    ~FrameReadingGame();
    FrameReadingGame(const FrameReadingGame&) = delete;
    FrameReadingGame& operator=(const FrameReadingGame&) = delete;

    // Starts a new record; the first recorded frame comes at a random moment within one frame
    // (drawn from seed), and the frames go on from there every kFrameMs.
    void startRecording(std::uint32_t seed);
    // Waits for `frames` more frames, then ends the record and returns it.
    Record stopRecording(int frames = 2);
    // The window's X id: other X clients may listen to its key events too.
    unsigned long xWindow() const { return xWindow_; }
    // Waits until `frames` frames have pumped the events (a keyboard layout change, say).
    void waitFrames(int frames);
    // Tests of the reader itself: its thread comes this much late to the next frame, as on a
    // loaded machine.
    void stallNextFrame(std::chrono::milliseconds stall);

private:
    struct ServerClock;  // the X server's time, on a connection of its own
    void run(std::string display);
    void frame(std::chrono::steady_clock::time_point due, ServerClock& clock);

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false, stop_ = false;
    std::string error_;
    unsigned long xWindow_ = 0;
    // Guarded by mutex_:
    bool recording_ = false;
    bool restartGrid_ = false;
    std::chrono::milliseconds stall_{0};
    std::uint32_t seed_ = 0;
    unsigned long recordStartX_ = 0;  // the X server's time when recording began (game thread only)
    double phaseMs_ = 0;              // the first look, after that
    double pumpedToMs_ = 0;           // every X event up to here (since recording began) is pumped
    std::vector<Key> downAtStart_;    // SDL's state when recording began
    std::chrono::steady_clock::time_point recordStart_{};
    long frames_ = 0;  // frames run since start
    Record record_;
};

}  // namespace korvanta::test
