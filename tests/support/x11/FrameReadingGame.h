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
        int look;     // index of the look whose pump delivered it
    };
    struct Look {
        double ms;      // when the keyboard state was read, since recording began
        double lateMs;  // how much later than its frame's due time (the reader's own delays)
        std::vector<Key> down;
    };
    struct Record {
        std::vector<KeyEvent> events;
        std::vector<Look> looks;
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

private:
    void run(std::string display);
    void frame(std::chrono::steady_clock::time_point due);

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false, stop_ = false;
    std::string error_;
    unsigned long xWindow_ = 0;
    // Guarded by mutex_:
    bool recording_ = false;
    bool restartGrid_ = false;
    std::uint32_t seed_ = 0;
    std::chrono::steady_clock::time_point recordStart_{};
    long frames_ = 0;  // frames run since start
    Record record_;
};

}  // namespace korvanta::test
