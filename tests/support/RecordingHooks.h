#pragma once
// Shift hooks that record each shift with the model's state at the moment it ran.
#include <functional>
#include <vector>

#include "core/GearModel.h"
#include "core/ShiftHooks.h"

namespace korvanta::test {

struct ShiftRecord {
    ShiftDirection direction;
    GearState seen;  // the state the action saw
    std::int64_t at; // when it ran, as the test's clock says
};

class RecordingHooks final : public ShiftHooks {
public:
    void hoch_action() override { record(ShiftDirection::up); }
    void runter_action() override { record(ShiftDirection::down); }

    const GearModel* model = nullptr;             // whose state to capture
    std::function<std::int64_t()> now = [] { return std::int64_t{0}; };
    std::function<void(ShiftDirection)> during;   // runs inside the action (throw, sleep …)
    std::vector<ShiftRecord> shifts;

private:
    void record(ShiftDirection d) {
        shifts.push_back({d, model ? model->state() : GearState{}, now()});
        if (during) during(d);
    }
};

}  // namespace korvanta::test
