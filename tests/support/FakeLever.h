#pragma once
// A lever for core tests: the set of held buttons, switched by the test; reads are counted.
#include <array>
#include <bitset>
#include <functional>
#include <optional>

#include "core/ButtonRead.h"
#include "core/Gears.h"

namespace korvanta::test {

class FakeLever final : public ButtonRead {
public:
    void update() override {
        if (onUpdate) onUpdate();
    }
    bool Button(int n) override {
        ++reads;
        return !detached && n >= 1 && n <= 128 && held[static_cast<std::size_t>(n - 1)];
    }
    // Puts the lever into gear g (buttons 9 … 14 for 1 … 6, 15 for R); N releases all.
    void engage(Gear g) {
        held.reset();
        if (g == Gear::R) held.set(14);
        else if (g != Gear::N) held.set(static_cast<std::size_t>(8 + static_cast<int>(g) - 2));
    }
    std::optional<int> Axis(int n) override {
        if (detached || n < 1 || n > kMaxAxis) return std::nullopt;
        return axes[static_cast<std::size_t>(n - 1)];
    }
    void press(int n) { held.set(static_cast<std::size_t>(n - 1)); }
    void release(int n) { held.reset(static_cast<std::size_t>(n - 1)); }

    std::bitset<128> held;
    std::array<std::optional<int>, kMaxAxis> axes{};  // none: the device lacks the axis
    bool detached = false;
    long reads = 0;
    std::function<void()> onUpdate;  // at every read of the device (one per tick)
};

}  // namespace korvanta::test
