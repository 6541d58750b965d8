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
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/Timer.h"
#include "output/PressTiming.h"
#include "platform/Clock.h"

namespace korvanta {

// The soonest a key goes down again after its last press: held the shortest press, then up for
// the shortest gap.
inline constexpr unsigned kSameKeyAgainMs = kShortestPressMs + kKeyTimerMs + kShortestGapMs;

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

// Single-threaded: the UI thread only. It never sleeps: a press that may not go out yet waits in
// order with everything after it, and the keyboard's timer sends it when its time has come.
class OneKeyboard {
public:
    // timer: interval kKeyTimerMs, disabled; it sends what waits (presses that follow a release
    // or another press too soon, releases of presses not yet held kShortestPressMs). Without one
    // (tests of the order alone) a press waits by sleeping and a short press ends with its shift.
    OneKeyboard(KeyboardPort& port, platform::Clock& clock, std::unique_ptr<Timer> timer);
    ~OneKeyboard();  // releases every key still down; what still waits is dropped
    OneKeyboard(const OneKeyboard&) = delete;
    OneKeyboard& operator=(const OneKeyboard&) = delete;

    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags);
    // A shift of the chosen key `vk` begins: a key an earlier shift of the same chosen key left
    // down is that key, even when the layout now gives it another code.
    void beginShift(std::uint8_t vk = 0);
    void endShift();
    bool inShift() const { return inShift_; }
    // Releases every key down now (held from a press-only method, or waiting for its release),
    // and drops the presses that still wait: the keys or the methods changed, or Korvanta ends.
    void releaseHeldKeys();
    // The keys down now, ascending.
    std::vector<std::uint16_t> heldKeys() const;
    // Key events that wait for their time.
    std::size_t waiting() const { return queue_.size() + waitingRelease_.size(); }
    // The message method's pause: the key events that come after it wait in line until ms have
    // passed (counted from the end of a pause still under way), and this returns at once; the
    // timer sends them at their time, with every press or release that falls due meanwhile.
    // Without a timer it sleeps, as the other waits do.
    void pause(unsigned ms);

private:
    // One step of the shifts, in the order the methods made them.
    struct Step {
        enum class Kind { stroke, begin, end, wait } kind;
        KeyStroke stroke{};
        std::uint8_t vk = 0;       // begin: the chosen key
        std::uint32_t until = 0;   // wait: the tick the steps behind it wait for
    };
    bool run(const Step& step);
    void runQueue();
    bool press(const KeyStroke& stroke);
    void release(const KeyStroke& stroke);
    void releaseWhenPressLongEnough(std::uint16_t code, std::uint8_t scan);
    void releaseWaitingKeys();
    void sendRelease(std::uint16_t code, std::uint8_t scan);
    // Releases a key this keyboard lets go of itself, with the scan code the key had when it went
    // down (the layout may have changed since).
    void letGo(std::uint16_t code);
    // True once `tick` has come; without a timer it sleeps until then.
    bool reached(std::uint32_t tick);
    void armTimer();

    KeyboardPort& port_;
    platform::Clock& clock_;
    std::unique_ptr<Timer> timer_;
    // What is always true here:
    // - down_ holds every key that is down at the host, with the tick of its press and the chosen
    //   key of the shift that pressed it; nothing else is down because of Korvanta.
    // - heldBack_ and waitingRelease_ are disjoint parts of down_: keys whose release a method made
    //   during the running shift (sent when the shift ends), and keys whose release waits for
    //   their press to last kShortestPressMs (sent by the timer).
    // - queue_ holds the steps not yet run, in order; its front is the one that waits (for the
    //   key's gap, the last press's frame, or the end of a pause). Nothing behind it runs before it.
    // - pressedInShift_ holds the keys pressed in the running shift; empty outside a shift.
    // - upSince_ holds the tick of a key's last release; a key is pressed again no sooner than
    //   kShortestGapMs after it, and stays down at least kShortestPressMs, so that a game that
    //   samples once per frame sees every press and every gap.
    // - lastPress_ holds the tick of the last press of any key; the next press goes out no
    //   sooner than kShortestGapMs after it, so that two shifts never meet in one frame of such
    //   a game, which could not tell their order. While a key is down (at least kShortestPressMs
    //   after its press) this costs nothing more.
    // - the timer runs exactly while queue_ or waitingRelease_ is not empty.
    struct Down {
        std::uint32_t since;
        std::uint8_t scan;  // the key's own scan code when it went down: its release carries it
        std::uint8_t vk;    // the chosen key of the shift that pressed it; 0: outside a shift
    };
    std::map<std::uint16_t, Down> down_;
    std::map<std::uint16_t, std::uint8_t> heldBack_;        // scan of the last release in the shift
    std::map<std::uint16_t, std::uint8_t> waitingRelease_;  // scan of the release
    std::deque<Step> queue_;
    std::set<std::uint16_t> pressedInShift_;
    std::map<std::uint16_t, std::uint32_t> upSince_;
    std::optional<std::uint32_t> lastPress_;
    std::uint8_t shiftVk_ = 0;
    std::optional<std::uint32_t> pauseEnd_;  // the tick the last pause in queue_ waits for
    bool inShift_ = false;
    bool running_ = false;
};

}  // namespace korvanta
