#pragma once
// The whole gear logic over virtual time with a fake lever and recording router.
#include "core/Shifter.h"
#include "tests/support/FakeLever.h"
#include "tests/support/RecordingRouter.h"
#include "tests/support/VirtualTime.h"

namespace korvanta::test {

struct ShifterRig {
    VirtualTime time;
    FakeLever lever;
    RecordingRouter router;
    Shifter shifter{time, lever, router};
    const GearState& state() const { return shifter.model.state(); }

    ShifterRig() {
        router.model = &shifter.model;
        router.now = [this] { return time.now(); };
    }
    // Advances to absolute virtual time t.
    void runTo(std::int64_t t) { time.advance(t - time.now()); }
};

}  // namespace korvanta::test
