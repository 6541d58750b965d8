#pragma once
// A game controller as the lever learning sees it: its buttons, how many it has, and whether
// it is still plugged in.
#include "core/ButtonRead.h"

namespace korvanta {

class Controller : public ButtonRead {
public:
    virtual int buttonCount() const = 0;
    // False once the controller was unplugged; a fresh look on every call.
    virtual bool attached() = 0;
};

}  // namespace korvanta
