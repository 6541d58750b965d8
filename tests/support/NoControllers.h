#pragma once
// No wheel plugged in: every list is empty and nothing opens. For window tests that command the
// lever through the menu or a fake lever of their own.
#include <memory>
#include <vector>

#include "platform/Controllers.h"

namespace korvanta::test {

class NoControllers final : public platform::Controllers {
public:
    std::vector<platform::ControllerInfo> list() override { return {}; }
    std::unique_ptr<Controller> open(const platform::ControllerChoice&) override { return nullptr; }
    std::unique_ptr<Controller> openFirst() override { return nullptr; }
    std::unique_ptr<Controller> follow(const platform::ControllerChoice*) override { return nullptr; }
};

}  // namespace korvanta::test
