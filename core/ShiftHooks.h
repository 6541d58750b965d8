#pragma once
// What shift detection runs for a one-step move. Supplied by output/; may throw the
// COM port conversion error, which leaves detection and gear selection at once.

namespace korvanta {

class ShiftHooks {
public:
    virtual ~ShiftHooks() = default;
    virtual void hoch_action() = 0;
    virtual void runter_action() = 0;
};

}  // namespace korvanta
