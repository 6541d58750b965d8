#pragma once
// The whole gear logic over virtual time with a fake lever and recording hooks.
#include "core/Shifter.h"
#include "tests/support/FakeLever.h"
#include "tests/support/RecordingHooks.h"
#include "tests/support/VirtualTime.h"

namespace korvanta::test {

struct ShifterRig {
    VirtualTime time;
    FakeLever lever;
    RecordingHooks hooks;
    Shifter shifter{time, lever, hooks};
    const GearState& state() const { return shifter.model.state(); }

    ShifterRig() {
        hooks.model = &shifter.model;
        hooks.now = [this] { return time.now(); };
    }
    // Advances to absolute virtual time t.
    void runTo(std::int64_t t) { time.advance(t - time.now()); }
};

}  // namespace korvanta::test
