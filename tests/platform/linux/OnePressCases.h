#pragma once
// What a listener on the one keyboard must see for every combination of the four key methods:
// an up shift at 0 ms, another up shift at 1000 ms and a down shift at 2000 ms, then Korvanta
// ends at 3000 ms. Shared by the tests that listen on a recording sink, on raw X events and on
// the uinput device's evdev node.
//
//     for (const OnePressCase& c : kOnePressCases) {
//         VirtualTime time;
//         auto input = createShapedLinuxInput({.clock = &time, .keyTimer = time.createTimer(kKeyTimerMs, false), ...});
//         driveOnePressCase(c, *input, time);   // destroys nothing: end the input yourself
//         input.reset();                         // at 3000 ms
//         ... compare the listener's events with keyEvents(c) ...
//     }
#include <linux/input-event-codes.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "platform/InputApi.h"
#include "output/OneKeyboard.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/ScriptedComm.h"

namespace korvanta::test {

struct OnePressCase {
    const char* name;
    bool dinput, postKey, keybd, postMessage;
    // "F4+0" is a press of F4 at 0 ms, "F4-100" its release at 100 ms.
    const char* events;
    // The same with "Taste nach jeder Schaltung loslassen": a key the methods leave down is
    // released after the shortest press; the rest stays as it was.
    const char* eventsReleased;
};

// The four outcomes, named once (the times assume these press and gap lengths):
static_assert(kShortestPressMs == 50 && kShortestGapMs == 50);
// - a press the methods release at the end of the message step: released 100 ms later;
inline constexpr const char* kReleasedAfterMessages = "F4+0 F4-100 F4+1000 F4-1100 F3+2000 F3-2100";
// - a press only "PostKeyEx32" releases: held kShortestPressMs so a game's frame sees it;
inline constexpr const char* kReleasedAfterAFrame = "F4+0 F4-50 F4+1000 F4-1050 F3+2000 F3-2050";
// - a press nothing releases: held, released when the next shift presses the same key, which
//   comes kShortestGapMs later so a frame sees the key up; the rest released at the end;
inline constexpr const char* kHeldUntilPressedAgain = "F4+0 F4-1000 F4+1050 F3+2000 F3-3000 F4-3000";
// - no press at all (the message method alone talks only to Korvanta's own window).
inline constexpr const char* kNoKeys = "";

inline constexpr OnePressCase kOnePressCases[] = {
    {"NoMethod", false, false, false, false, kNoKeys, kNoKeys},
    {"PostMessage", false, false, false, true, kNoKeys, kNoKeys},
    {"Keybd", false, false, true, false, kHeldUntilPressedAgain, kReleasedAfterAFrame},
    {"Keybd_PostMessage", false, false, true, true, kReleasedAfterMessages, kReleasedAfterMessages},
    {"PostKey", false, true, false, false, kReleasedAfterAFrame, kReleasedAfterAFrame},
    {"PostKey_PostMessage", false, true, false, true, kReleasedAfterMessages, kReleasedAfterMessages},
    {"PostKey_Keybd", false, true, true, false, kHeldUntilPressedAgain, kReleasedAfterAFrame},
    {"PostKey_Keybd_PostMessage", false, true, true, true, kReleasedAfterMessages, kReleasedAfterMessages},
    {"DirectX", true, false, false, false, kHeldUntilPressedAgain, kReleasedAfterAFrame},
    {"DirectX_PostMessage", true, false, false, true, kReleasedAfterMessages, kReleasedAfterMessages},
    {"DirectX_Keybd", true, false, true, false, kHeldUntilPressedAgain, kReleasedAfterAFrame},
    {"DirectX_Keybd_PostMessage", true, false, true, true, kReleasedAfterMessages, kReleasedAfterMessages},
    {"DirectX_PostKey", true, true, false, false, kReleasedAfterAFrame, kReleasedAfterAFrame},
    {"DirectX_PostKey_PostMessage", true, true, false, true, kReleasedAfterMessages, kReleasedAfterMessages},
    {"DirectX_PostKey_Keybd", true, true, true, false, kHeldUntilPressedAgain, kReleasedAfterAFrame},
    {"Defaults", true, true, true, true, kReleasedAfterMessages, kReleasedAfterMessages},
};

inline void PrintTo(const OnePressCase& c, std::ostream* os) { *os << c.name; }

// One key event as a listener sees it: Linux key code, press or release, virtual milliseconds.
struct HeardKey {
    std::uint16_t code;
    bool down;
    std::int64_t at;
    friend bool operator==(const HeardKey&, const HeardKey&) = default;
};

// The case's events parsed (with the release after each shift: eventsReleased); only F3 and F4
// occur.
inline std::vector<HeardKey> keyEvents(const OnePressCase& c, bool releaseAfterShift = false) {
    std::vector<HeardKey> out;
    std::istringstream words(releaseAfterShift ? c.eventsReleased : c.events);
    for (std::string w; words >> w;)
        out.push_back({static_cast<std::uint16_t>(w.substr(0, 2) == "F4" ? KEY_F4 : KEY_F3), w[2] == '+',
                       std::stoll(w.substr(3))});
    return out;
}

// "F4+0 F4-100 …" for a failure message.
inline std::string describe(const std::vector<HeardKey>& keys) {
    std::string out;
    for (const HeardKey& k : keys)
        out += (out.empty() ? "" : " ") + std::string(k.code == KEY_F4 ? "F4" : k.code == KEY_F3 ? "F3" : "?") +
               (k.down ? "+" : "-") + std::to_string(k.at);
    return out;
}

// Runs the case's three shifts through the real shift actions on `input`, on virtual time:
// up at 0 ms, up at 1000 ms, down at 2000 ms; returns at 3000 ms with whatever is still held.
// The settings of a case: its key methods, the Arduino off, the given keys.
inline DefaultEmulationSettings settingsOf(const OnePressCase& c, std::uint8_t upKey, std::uint8_t downKey,
                                           bool releaseAfterShift = false) {
    DefaultEmulationSettings settings;
    settings.releaseAfterShift = releaseAfterShift;
    settings.upKey = upKey;
    settings.downKey = downKey;
    settings.dinput = c.dinput;
    settings.postKey = c.postKey;
    settings.keybd = c.keybd;
    settings.postMessage = c.postMessage;
    return settings;
}

// With other keys chosen, they take the places of F4 and F3.
inline void driveOnePressCase(const OnePressCase& c, platform::InputApi& input, VirtualTime& time,
                              std::uint8_t upKey = platform::VK_F4, std::uint8_t downKey = platform::VK_F3,
                              bool releaseAfterShift = false) {
    const DefaultEmulationSettings settings = settingsOf(c, upKey, downKey, releaseAfterShift);
    ScriptedComm comm;  // the Arduino is off: never opened
    ShiftActions actions(settings, input, comm, time, /*mainWindow=*/1);
    const std::int64_t start = time.now();
    actions.hoch_action();
    time.advance(start + 1000 - time.now());
    actions.hoch_action();
    time.advance(start + 2000 - time.now());
    actions.runter_action();
    time.advance(start + 3000 - time.now());
}

}  // namespace korvanta::test
