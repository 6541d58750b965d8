#pragma once
// One keyboard, one press per shift, on every platform.
//
// The four key methods of a shift all end in one keyboard as a game reads it: on Linux in the
// one virtual keyboard; on Windows at DirectInput, which tracks scan codes (a scan-only press of
// 0x3E and PostKeyEx32's release of F4 with scan 0x3E make a 1 ms press) and beside it in the
// window messages (PostKeyEx32's press and release, then the Keybd press: two presses). Their
// presses and releases interleave into several short presses, most of which a game that reads
// the keyboard once per frame never sees. OneKeyboard turns a shift's key events into what one
// real keyboard would do: exactly one press of each key, carrying the key's own codes, held long
// enough for a frame to see it, and up long enough between two presses to see that too.
//
// Each backend gives a KeyboardPort: which key a keybd_event names (as the backend numbers keys)
// and how a press or release of that key reaches the host.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/Timer.h"
#include "platform/Clock.h"

namespace korvanta::platform {

// How long a game that samples the keyboard once per frame needs a key down, and up between two
// presses of it, to see every shift: longer than one frame at 30 Hz (33.3 ms), with half a frame
// of room for a late frame or a late key event. Measured (bench/run): an SDL game on time at 30 Hz
// saw every press from 34 ms and every gap from 36 ms; under Wine on a loaded machine a 40 ms gap
// was once missed at 30 Hz.
inline constexpr unsigned kShortestPressMs = 50;
inline constexpr unsigned kShortestGapMs = 50;
// The period of the release timer: a release waiting for its press to last kShortestPressMs goes
// out at most this much later.
inline constexpr unsigned kReleaseTimerMs = 5;
// The soonest a key goes down again after its last press: held the shortest press (released at
// the next tick of the release timer at the latest), then up for the shortest gap.
inline constexpr unsigned kSameKeyAgainMs = kShortestPressMs + kReleaseTimerMs + kShortestGapMs;

// One key event at the host. code is the backend's number for the key (the Linux key code; the
// virtual key on Windows), scan the set-1 scan code the event carries.
struct KeyStroke {
    std::uint16_t code;
    std::uint8_t scan;
    bool down;
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class KeyboardPort {
public:
    virtual ~KeyboardPort() = default;
    // The key keybd_event(vk, scan, flags) names, as a press or release; nothing when it names no
    // key this keyboard can send.
    virtual std::optional<KeyStroke> strokeFor(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) = 0;
    // Delivers one key event to the host.
    virtual void send(const KeyStroke& stroke) = 0;
    // The scan code of a key, for the releases OneKeyboard makes on its own.
    virtual std::uint8_t scanFor(std::uint16_t code) = 0;
    // Before the first press of a key that is not down, and after its release: a host that
    // auto-repeats held keys switches that off for the key meanwhile.
    virtual void holdBegins(std::uint16_t) {}
    virtual void holdEnds(std::uint16_t) {}
};

// Single-threaded: the UI thread only.
class OneKeyboard {
public:
    // releaseTimer: interval kReleaseTimerMs, disabled; it fires the releases that wait for their
    // press to last kShortestPressMs. Without one they go out when the shift ends.
    OneKeyboard(KeyboardPort& port, Clock& clock, std::unique_ptr<Timer> releaseTimer);
    ~OneKeyboard();  // releases every key still down
    OneKeyboard(const OneKeyboard&) = delete;
    OneKeyboard& operator=(const OneKeyboard&) = delete;

    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags);
    void beginShift();
    void endShift();
    bool inShift() const { return inShift_; }
    // Releases every key down now (held from a press-only method, or waiting for its release).
    void releaseHeldKeys();
    // The keys down now, ascending.
    std::vector<std::uint16_t> heldKeys() const;

private:
    void press(const KeyStroke& stroke);
    void release(const KeyStroke& stroke);
    void releaseWhenPressLongEnough(std::uint16_t code, std::uint8_t scan);
    void releaseWaitingKeys();
    void sendRelease(std::uint16_t code, std::uint8_t scan);
    void sleepUntil(std::uint32_t tick);
    void stopReleaseTimerWhenNoneWaits();

    KeyboardPort& port_;
    Clock& clock_;
    std::unique_ptr<Timer> releaseTimer_;
    // What is always true here:
    // - down_ holds every key that is down at the host, with the tick of its press; nothing else
    //   is down because of Korvanta.
    // - heldBack_ and waiting_ are disjoint parts of down_: keys whose release a method made
    //   during the running shift (sent when the shift ends), and keys whose release waits for
    //   their press to last kShortestPressMs (sent by the release timer).
    // - pressedInShift_ holds the keys pressed in the running shift; empty outside a shift.
    // - upSince_ holds the tick of a key's last release; a key is pressed again no sooner than
    //   kShortestGapMs after it, and stays down at least kShortestPressMs, so that a game that
    //   samples once per frame sees every press and every gap.
    // - lastPress_ holds the tick of the last press of any key; the next press goes out no
    //   sooner than kShortestGapMs after it, so that two shifts never meet in one frame of such
    //   a game, which could not tell their order (a held key's delayed press and the next
    //   shift's press would, one frame after a skipped gear).
    std::map<std::uint16_t, std::uint32_t> down_;
    std::map<std::uint16_t, std::uint8_t> heldBack_;  // scan of the last release in the shift
    std::map<std::uint16_t, std::uint8_t> waiting_;   // scan of the release
    std::set<std::uint16_t> pressedInShift_;
    std::map<std::uint16_t, std::uint32_t> upSince_;
    std::optional<std::uint32_t> lastPress_;
    bool inShift_ = false;
};

}  // namespace korvanta::platform
