// One button press per shift over virtual time: every press held long enough, every gap long
// enough, no two presses in one frame, the shifts in their order, nothing left down.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "output/ButtonPresses.h"
#include "output/OneKeyboard.h"
#include "tests/support/VirtualTime.h"

namespace korvanta::platform {
namespace {

using test::VirtualTime;

struct ButtonEvent {
    std::int64_t at;
    ShiftButton button;
    bool down;
};

// What reaches the host, with the virtual time it went out at.
class RecordingPort final : public ButtonPort {
public:
    explicit RecordingPort(VirtualTime& time) : time_(time) {}
    void setButton(ShiftButton button, bool down) override { events.push_back({time_.now(), button, down}); }
    std::vector<ButtonEvent> events;

private:
    VirtualTime& time_;
};

char letter(ShiftButton b) { return b == ShiftButton::Up ? 'U' : 'D'; }

// Everything wrong with a recording, given the shifts asked for at their times: a button pressed
// while down or released while up, a press shorter than kShortestPressMs, a gap before a re-press
// or between two presses shorter than kShortestGapMs, a press later than the rules make it, a
// button still down, or presses in another order than the shifts.
std::vector<std::string> faults(const std::vector<ButtonEvent>& events, const std::vector<std::int64_t>& askedAt,
                                const std::string& shifts) {
    std::vector<std::string> out;
    std::map<ShiftButton, std::int64_t> downAt, upAt;
    std::string pressed;
    std::optional<std::int64_t> lastPress;
    std::size_t shift = 0;
    for (const ButtonEvent& e : events) {
        const std::string where = std::string(1, letter(e.button)) + (e.down ? "+" : "-") + " at " +
                                  std::to_string(e.at) + " ms: ";
        if (e.down) {
            if (downAt.contains(e.button)) out.push_back(where + "pressed while down");
            if (upAt.contains(e.button) && e.at - upAt[e.button] < kShortestGapMs)
                out.push_back(where + "up only " + std::to_string(e.at - upAt[e.button]) + " ms before");
            if (lastPress && e.at - *lastPress < kShortestGapMs)
                out.push_back(where + "only " + std::to_string(e.at - *lastPress) + " ms after the last press");
            // As soon as the rules allow: at once, or within one release-timer period of the
            // soonest moment the previous presses leave for it.
            if (shift < askedAt.size()) {
                std::int64_t soonest = askedAt[shift];
                if (lastPress) soonest = std::max(soonest, *lastPress + kShortestGapMs + kKeyTimerMs);
                if (upAt.contains(e.button)) soonest = std::max(soonest, upAt[e.button] + kShortestGapMs + kKeyTimerMs);
                if (e.at > soonest) out.push_back(where + "late, due by " + std::to_string(soonest) + " ms");
                if (e.at < askedAt[shift]) out.push_back(where + "before its shift");
            }
            ++shift;
            downAt[e.button] = e.at;
            lastPress = e.at;
            pressed += letter(e.button);
        } else {
            if (!downAt.contains(e.button)) {
                out.push_back(where + "released while up");
                continue;
            }
            if (e.at - downAt[e.button] < kShortestPressMs)
                out.push_back(where + "held only " + std::to_string(e.at - downAt[e.button]) + " ms");
            if (e.at - downAt[e.button] > kShortestPressMs + kKeyTimerMs)
                out.push_back(where + "held " + std::to_string(e.at - downAt[e.button]) + " ms, longer than needed");
            downAt.erase(e.button);
            upAt[e.button] = e.at;
        }
    }
    for (const auto& [b, at] : downAt) out.push_back(std::string(1, letter(b)) + " still down");
    if (pressed != shifts) out.push_back("pressed " + pressed + " instead of " + shifts);
    return out;
}

struct Script {
    const char* name;
    std::vector<std::int64_t> at;  // when each shift comes, ms from the start, ascending
    const char* shifts;            // 'U' up, 'D' down, one per time
};

const Script kScripts[] = {
    {"OneUp", {0}, "U"},
    {"CalmHand", {0, 400, 800, 1200}, "UUDU"},
    {"FastRepeatsUp", {0, 10, 20, 30}, "UUUU"},
    {"RepeatJustAfterRelease", {0, 60, 120}, "UUU"},
    {"Alternating", {0, 1, 2, 3, 4, 5}, "UDUDUD"},
    {"AlternatingQuick", {0, 30, 60, 90}, "UDUD"},
    {"SixToOneAtOnce", {0, 0, 0, 0, 0}, "DDDDD"},
    {"BurstThenTurn", {0, 0, 0, 5, 5}, "UUUDD"},
    {"ShiftWhileOtherHeld", {0, 20, 40, 300}, "UDUD"},
};

// Each script twice: from tick 0, and with the tick count wrapping in the middle of it.
class Shaping : public ::testing::TestWithParam<std::tuple<Script, std::uint32_t>> {};

TEST_P(Shaping, EveryShiftIsOnePressThatAFrameReaderSees) {
    const auto& [script, tickStart] = GetParam();
    VirtualTime time;
    time.setTickStart(tickStart);
    RecordingPort port(time);
    {
        ButtonPresses presses(port, time, time.createTimer(kKeyTimerMs, false));
        for (std::size_t i = 0; script.shifts[i]; ++i) {
            time.advance(script.at[i] - time.now());
            presses.press(script.shifts[i] == 'U' ? ShiftButton::Up : ShiftButton::Down);
        }
        time.advance(2000);
        EXPECT_FALSE(presses.isDown(ShiftButton::Up) || presses.isDown(ShiftButton::Down));
        EXPECT_EQ(presses.waitingPresses(), 0u);
    }
    std::string trace;
    for (const ButtonEvent& e : port.events)
        trace += std::string(1, letter(e.button)) + (e.down ? "+" : "-") + std::to_string(e.at) + " ";
    EXPECT_EQ(faults(port.events, script.at, script.shifts), std::vector<std::string>{}) << trace;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Shaping,
                         ::testing::Combine(::testing::ValuesIn(kScripts),
                                            ::testing::Values(0u, 0xFFFFFFFFu - 120u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 0 ? "" : "_TickWraps");
                         });

// Ending the sink in the middle of a burst: the button down goes up at once, the shifts still
// waiting never go out, and nothing runs afterwards.
enum class Ending { ReleaseAll, Destruction };

class EndingMidBurst : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingMidBurst, LeavesNothingDownAndPressesNothingMore) {
    VirtualTime time;
    RecordingPort port(time);
    auto timer = time.createTimer(kKeyTimerMs, false);
    Timer* rawTimer = timer.get();
    auto presses = std::make_unique<ButtonPresses>(port, time, std::move(timer));
    presses->press(ShiftButton::Down);
    presses->press(ShiftButton::Down);
    presses->press(ShiftButton::Up);
    time.advance(20);  // the first press is 20 ms down, two shifts wait
    ASSERT_TRUE(presses->isDown(ShiftButton::Down));
    if (GetParam() == Ending::ReleaseAll) {
        presses->releaseAll();
        EXPECT_FALSE(rawTimer->enabled());
        EXPECT_EQ(presses->waitingPresses(), 0u);
        time.advance(1000);
    } else {
        presses.reset();
    }
    ASSERT_EQ(port.events.size(), 2u);
    EXPECT_TRUE(port.events[1].button == ShiftButton::Down && !port.events[1].down && port.events[1].at == 20);

    if (presses) {  // still usable afterwards: the next shift presses at once
        presses->press(ShiftButton::Up);
        ASSERT_EQ(port.events.size(), 3u);
        EXPECT_TRUE(port.events[2].button == ShiftButton::Up && port.events[2].down);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingMidBurst, ::testing::Values(Ending::ReleaseAll, Ending::Destruction),
                         [](const auto& info) {
                             return info.param == Ending::ReleaseAll ? std::string("ReleaseAll")
                                                                     : std::string("Destruction");
                         });

TEST(ButtonPressesTimer, RunsOnlyWhileSomethingWaits) {
    VirtualTime time;
    RecordingPort port(time);
    auto timer = time.createTimer(kKeyTimerMs, false);
    Timer* rawTimer = timer.get();
    ButtonPresses presses(port, time, std::move(timer));
    EXPECT_FALSE(rawTimer->enabled());
    presses.press(ShiftButton::Up);
    EXPECT_TRUE(rawTimer->enabled());
    time.advance(kShortestPressMs + kKeyTimerMs);
    EXPECT_FALSE(presses.isDown(ShiftButton::Up));
    EXPECT_FALSE(rawTimer->enabled()) << "an idle sink must not wake the UI thread";
}

}  // namespace
}  // namespace korvanta::platform
