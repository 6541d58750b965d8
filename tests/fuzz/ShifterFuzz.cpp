// libFuzzer target: arbitrary sequences of lever button states, time passing, gear keys, steps,
// function-test start and stop, settings changes, serial faults and board answers, driven into
// the real gear logic and shift actions over virtual time, the recording input and the scripted
// serial port. Aborts (and so reports) when:
//   - a shift is emitted for anything but a one-step move between the last two selections, or a
//     gear key that makes such a move emits no shift;
//   - an arrow is visible that no shift since the arrow timer's last tick explains, or the arrow
//     timer's tick leaves one visible;
//   - a key is released that this process never pressed and that is not one of the releases the
//     PostMessage method sends regardless;
//   - a serial port is left open after a shift;
// and, through the sanitizers, on any crash, leak or undefined behaviour.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzBytes.h"
#include "core/Shifter.h"
#include "output/EmulationSettings.h"
#include "output/ShiftActions.h"
#include "tests/hardening/Harness.h"
#include "tests/support/FakeLever.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/output/SteppingClock.h"

namespace {

using namespace korvanta;

[[noreturn]] void broken(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

int position(const GearText& text) {
    static const char* const order[] = {"R", "N", "1", "2", "3", "4", "5", "6"};
    for (int i = 0; i < 8; ++i)
        if (text == order[i]) return i;
    return -100;  // the blank: next to nothing
}

using fuzz::Bytes;

// Checks each shift as it is emitted: the model's current and last gear must be neighbours,
// in the shift's direction.
class CheckingRouter final : public ShiftRouter {
public:
    CheckingRouter(ShiftSink& actions, const GearModel*& model) : actions_(actions), model_(model) {}
    void route(const Shift& shift) override {
        emitted(shift.up());
        actions_.send(shift);
    }
    int shifts = 0;
    bool upSinceArrowTick = false, downSinceArrowTick = false;

private:
    void emitted(bool up) {
        const GearState& s = model_->state();
        const int step = position(s.akt_Gang) - position(s.letzter_Gang);
        if (step != (up ? 1 : -1)) broken("shift without a one-step move", s.letzter_Gang + " -> " + s.akt_Gang);
        ++shifts;
        (up ? upSinceArrowTick : downSinceArrowTick) = true;
    }
    ShiftSink& actions_;
    const GearModel*& model_;
};

// Lets the test see the arrow timer's ticks: the third timer the shifter makes through the factory
// (the poll, the neutral wait, the arrows; the 20 ms watch rides the poll's timer).
class WatchedTimers final : public TimerFactory {
public:
    WatchedTimers(TimerFactory& inner, std::function<void()> onArrowTick)
        : inner_(inner), onArrowTick_(std::move(onArrowTick)) {}
    std::unique_ptr<Timer> createTimer(int intervalMs, bool enabled) override {
        auto timer = inner_.createTimer(intervalMs, enabled);
        if (++created_ != 3) return timer;
        return std::make_unique<Watched>(std::move(timer), onArrowTick_);
    }

private:
    class Watched final : public Timer {
    public:
        Watched(std::unique_ptr<Timer> inner, std::function<void()> after)
            : inner_(std::move(inner)), after_(std::move(after)) {}
        void setEnabled(bool on) override { inner_->setEnabled(on); }
        bool enabled() const override { return inner_->enabled(); }
        int interval() const override { return inner_->interval(); }
        void setOnTimer(std::function<void()> handler) override {
            inner_->setOnTimer([this, handler = std::move(handler)] {
                handler();
                after_();
            });
        }

    private:
        std::unique_ptr<Timer> inner_;
        std::function<void()> after_;
    };
    TimerFactory& inner_;
    std::function<void()> onArrowTick_;
    int created_ = 0;
};

const char* const kPorts[] = {"1", "3", "", "0", "00", "99", "+1", "-1", "x", "4294967296"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    test::VirtualTime time;
    test::SteppingClock actionClock(time);
    test::RecordingInput input(time);
    test::ScriptedComm comm;
    DefaultEmulationSettings settings;
    ShiftActions actions(settings, input, comm, actionClock, 0x77);
    const GearModel* model = nullptr;
    CheckingRouter router(actions, model);
    test::GuardedTimers guardedTimers(time);
    // Runs right after each tick of the arrow timer: both arrows are hidden, and only shifts
    // from now on may show one again.
    WatchedTimers timers(guardedTimers, [&] {
        if (model->state().hochgeschaltet || model->state().runtergeschaltet) broken("arrow left after the arrow tick");
        router.upSinceArrowTick = router.downSinceArrowTick = false;
    });
    test::FakeLever lever;
    Shifter shifter(timers, lever, router);
    model = &shifter.model;
    int errors = 0;

    auto checkArrows = [&] {
        const GearState& s = shifter.model.state();
        if (s.hochgeschaltet && !router.upSinceArrowTick) broken("up arrow without an up shift since the arrow tick");
        if (s.runtergeschaltet && !router.downSinceArrowTick) broken("down arrow without a down shift since the arrow tick");
        if (!comm.open.empty()) broken("serial port left open");
    };
    // A gear key: a one-step move shifts exactly once, anything else never.
    auto key = [&](int target, const std::function<void()>& run) {
        const int before = position(shifter.model.state().akt_Gang);
        const int shiftsBefore = router.shifts;
        const int errorsBefore = errors;
        test::guarded(errors, run);
        const int want = (target == before + 1 || target == before - 1) ? 1 : 0;
        if (router.shifts - shiftsBefore != want && errors == errorsBefore) broken("gear key shifted wrongly");
    };

    while (in.more()) {
        const std::uint8_t op = in.next();
        switch (op % 12) {
        case 0: {  // the lever: any pattern of buttons 9 … 15
            const std::uint8_t bits = in.next();
            lever.held.reset();
            for (int b = 0; b < 7; ++b)
                if (bits & (1u << b)) lever.held.set(static_cast<std::size_t>(8 + b));
            break;
        }
        case 1: time.advance(in.next()); break;
        case 2: time.advance(in.next() * 20 + 1); break;
        case 3: {
            const int g = in.next() % 8;
            key(g, [&] { shifter.model.Gang(static_cast<Gear>(g)); });
            break;
        }
        case 4: {
            const int before = position(shifter.model.state().akt_Gang);
            key(before < 7 ? before + 1 : 99, [&] { shifter.model.But_Hochschalten(); });
            break;
        }
        case 5: {
            const int before = position(shifter.model.state().akt_Gang);
            key(before > 0 ? before - 1 : 99, [&] { shifter.model.But_Runterschalten(); });
            break;
        }
        case 6: shifter.functionTest.starten(); break;
        case 7: shifter.functionTest.beenden(); break;
        case 8: {  // the settings window
            switch (in.next() % 7) {
            case 0: settings.arduino = !settings.arduino; break;
            case 1: settings.dinput = !settings.dinput; break;
            case 2: settings.postKey = !settings.postKey; break;
            case 3: settings.keybd = !settings.keybd; break;
            case 4: settings.postMessage = !settings.postMessage; break;
            default: settings.comPort = kPorts[in.next() % (sizeof kPorts / sizeof *kPorts)]; break;
            }
            break;
        }
        case 9: {  // a serial call fails next time (closing is left alone: it is what frees)
            static const test::CommOp failing[] = {
                test::CommOp::CreateFileW,   test::CommOp::GetCommState, test::CommOp::SetCommState,
                test::CommOp::SetupComm,     test::CommOp::SetCommTimeouts, test::CommOp::ClearCommError,
                test::CommOp::ReadFile,      test::CommOp::WriteFile};
            comm.failNext(failing[in.next() % 8], 1 + in.next() % 100);
            break;
        }
        case 10: {  // the board sends something back
            const int n = in.next() % 8;
            for (int i = 0; i < n; ++i) comm.rx.push_back(in.next());
            break;
        }
        case 11: lever.detached = !lever.detached; break;
        }
        checkArrows();
    }

    test::KeyLedger keys;
    for (const test::InputCall& call : input.calls()) keys.apply(call);
    if (!keys.faults.empty()) broken("key release", keys.faults.front());
    return 0;
}
