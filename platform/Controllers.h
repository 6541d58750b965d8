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
    std::string serial;  // the device's own serial number; empty where it has none
    std::string path;    // where it is plugged in (the port); empty where unknown
};

// A chosen controller as remembered between runs. Serial and path tell two controllers of one
// model apart; settings from before they were kept have neither.
struct ControllerChoice {
    std::string guid;
    std::string name;
    int index = 0;
    std::string serial;
    std::string path;
    bool operator==(const ControllerChoice&) const = default;
};

// What is remembered of a controller in the list.
ControllerChoice choiceOf(const ControllerInfo& info);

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
    // The chosen controller (none: game controller 1) as open() does, but also when it is not
    // there yet: it is opened when it is plugged in. Throws like open.
    virtual std::unique_ptr<Controller> follow(const ControllerChoice* choice) = 0;
};

// The position in `present` of the chosen controller, among those with its GUID: the one with
// its serial, else the one at its path, else the one at its index, else the first. A controller
// whose serial is known and differs is another one of the same model, never the chosen one.
// -1 when none is left.
int findController(const std::vector<ControllerInfo>& present, const ControllerChoice& choice);

// The lines `korvanta --list-wheels` prints: a header and one row per controller.
std::string formatControllerList(const std::vector<ControllerInfo>& present);

}  // namespace korvanta::platform
