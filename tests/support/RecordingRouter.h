#pragma once
// A router that records each shift with the model's state at the moment it was handed on.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/GearModel.h"
#include "core/Shift.h"

namespace korvanta::test {

struct ShiftRecord {
    ShiftDirection direction;
    GearState seen;  // the state the shift was made in
    std::int64_t at; // when it was handed on, as the test's clock says
    ShiftOrigin origin = ShiftOrigin::lever;
};

class RecordingRouter final : public ShiftRouter {
public:
    void route(const Shift& shift) override {
        shifts.push_back({shift.direction, model ? model->state() : GearState{}, now(), shift.origin});
        if (during) during(shift.direction);
    }

    const GearModel* model = nullptr;             // whose state to capture
    std::function<std::int64_t()> now = [] { return std::int64_t{0}; };
    std::function<void(ShiftDirection)> during;   // runs inside the shift (throw, sleep …)
    std::vector<ShiftRecord> shifts;
};

}  // namespace korvanta::test
