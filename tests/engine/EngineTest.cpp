// The engine on its own: no window, virtual time, a controller the test plugs in and out, the
// recording keyboard. What a window would show is what the engine tells.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Controller.h"
#include "engine/Engine.h"
#include "tests/support/FakeLever.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"

namespace korvanta::test {
namespace {

// A controller over the test's lever: plugged in or not, with a button count; its arrival and
// removal are told only when asked, never from a read.
class PluggedLever final : public Controller {
public:
    explicit PluggedLever(FakeLever& lever) : lever_(lever) {}
    bool plugged = true;
    int buttons = 16;

    bool Button(int n) override { return seen_ && n <= buttons && lever_.Button(n); }
    int buttonCount() const override { return buttons; }
    bool attached() override {
        if (seen_ != plugged) change_ = seen_ = plugged;
        return seen_;
    }
    std::optional<bool> followConnection() override {
        attached();
        return std::exchange(change_, std::nullopt);
    }
    std::string eventNode() const override { return seen_ ? "/dev/input/event7" : ""; }

private:
    FakeLever& lever_;
    bool seen_ = true;
    std::optional<bool> change_;
};

// The watch on the controller's events: the nodes it was pointed at, and a way to fire it.
struct Watch final : platform::EventWatch {
    std::vector<std::string>* nodes;
    std::function<void(bool)> changed;
    bool watch(const std::string& node) override {
        nodes->push_back(node);
        return true;
    }
};

struct Rig {
    VirtualTime time;
    FakeLever lever;
    RecordingInput input{time};
    ScriptedComm comm;
    std::vector<std::string> nodes;
    Watch* watch = nullptr;
    PluggedLever* device = nullptr;
    std::vector<bool> shifts, told;
    Engine engine;

    Rig()
        : engine({input, comm, time, time, {},
                  [this](std::function<void(bool)> changed) {
                      auto w = std::make_unique<Watch>();
                      w->nodes = &nodes;
                      w->changed = std::move(changed);
                      watch = w.get();
                      return w;
                  }},
                 plugIn()) {
        engine.setOnShifted([this](bool up) { shifts.push_back(up); });
        engine.setOnDevice([this](bool connected) { told.push_back(connected); });
    }
    std::unique_ptr<ButtonRead> plugIn() {
        auto d = std::make_unique<PluggedLever>(lever);
        device = d.get();
        return d;
    }
    int keyPresses() const {
        int n = 0;
        for (const InputCall& c : input.calls())
            n += c.op == InputOp::keybd_event && c.vk == 0 && !(c.flags & platform::KEYEVENTF_KEYUP);
        return n;
    }
};

TEST(Engine, TheLeverShiftsThroughTheKeyMethodsWithoutAWindow) {
    Rig rig;
    rig.lever.engage(Gear::G1);
    rig.time.advance(10);
    rig.lever.engage(Gear::G2);
    rig.time.advance(200);
    EXPECT_EQ(rig.shifts, (std::vector<bool>{true, true}));  // N → 1, 1 → 2
    EXPECT_EQ(rig.keyPresses(), 2) << "one scan-code press per shift with the default methods";
    EXPECT_EQ(rig.engine.state().akt_Gang, "2");
    EXPECT_TRUE(rig.engine.state().Connected);
}

TEST(Engine, AButtonEventReadsTheLeverAtOnce) {
    Rig rig;
    ASSERT_NE(rig.watch, nullptr);
    EXPECT_EQ(rig.nodes, std::vector<std::string>{"/dev/input/event7"});
    rig.lever.engage(Gear::G1);
    rig.watch->changed(false);  // between two ticks
    EXPECT_EQ(rig.engine.state().akt_Gang, "1");
    EXPECT_EQ(rig.shifts, std::vector<bool>{true});
}

// Pulled out: the next tick says so, the watch lets go of the node; back with fewer buttons than
// the lever's: named, silent; back whole: read again.
TEST(Engine, TheControllerGoingAndComingBackIsToldApartFromTheReads) {
    Rig rig;
    rig.lever.engage(Gear::R);
    rig.time.advance(10);
    rig.device->plugged = false;
    rig.time.advance(10);
    EXPECT_EQ(rig.told, std::vector<bool>{false});
    EXPECT_TRUE(rig.engine.state().notConnected2);
    EXPECT_EQ(rig.nodes.back(), "");
    rig.device->buttons = 12;
    rig.device->plugged = true;
    rig.time.advance(10);
    EXPECT_EQ(rig.told, (std::vector<bool>{false, true}));
    EXPECT_EQ(rig.engine.missingButton(), 15);
    EXPECT_EQ(rig.nodes.back(), "/dev/input/event7");
    EXPECT_FALSE(rig.engine.state().Connected) << "R's button is missing: the lever reads nothing";
    rig.device->plugged = false;
    rig.time.advance(10);
    rig.device->buttons = 16;
    rig.device->plugged = true;
    rig.time.advance(10);  // opened again after the tick's read, and read in the same tick
    EXPECT_EQ(rig.told, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(rig.engine.missingButton(), 0);
    EXPECT_EQ(rig.engine.state().akt_Gang, "R");
    EXPECT_TRUE(rig.engine.state().Connected);
}

}  // namespace
}  // namespace korvanta::test
