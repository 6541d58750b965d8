#pragma once
// The game controllers of this computer, for the player's choice of wheel or shifter.
#include <memory>
#include <string>
#include <vector>

#include "core/Controller.h"

namespace korvanta::platform {

struct ControllerInfo {
    int index = 0;      // the joystick layer's device index, from 0
    std::string name;
    std::string guid;   // 32 hex digits; equal for two controllers of the same model
    int buttons = 0;
    int axes = 0;
};

// A chosen controller as remembered between runs.
struct ControllerChoice {
    std::string guid;
    std::string name;
    int index = 0;
    bool operator==(const ControllerChoice&) const = default;
};

class Controllers {
public:
    virtual ~Controllers() = default;
    // The controllers present now, in device order.
    virtual std::vector<ControllerInfo> list() = 0;
    // Opens the chosen controller (found as findController says); nullptr when it is not there.
    // Throws std::runtime_error, with a German message, when it is there but cannot be opened.
    virtual std::unique_ptr<Controller> open(const ControllerChoice& choice) = 0;
    // Game controller 1, as without a choice; nullptr when there is none. Throws like open.
    virtual std::unique_ptr<Controller> openFirst() = 0;
};

// The position in `present` of the chosen controller: the one with its GUID; among several of
// that GUID the one at the remembered index, else the first of them. -1 when none has it.
int findController(const std::vector<ControllerInfo>& present, const ControllerChoice& choice);

// The lines `korvanta --list-wheels` prints: a header and one row per controller.
std::string formatControllerList(const std::vector<ControllerInfo>& present);

}  // namespace korvanta::platform
