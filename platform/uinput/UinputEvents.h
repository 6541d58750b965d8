#pragma once
// What the uinput virtual keyboard writes for one key event, as a pure function, so the
// translation is tested without a device.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/linux/KeyTable.h"

namespace korvanta::platform::linux_keys {

struct UinputEvent {
    std::uint16_t type;  // EV_…
    std::uint16_t code;
    std::int32_t value;
    friend bool operator==(const UinputEvent&, const UinputEvent&) = default;
};

// MSC_SCAN with the stroke's scan code, the key (value 1 press, 0 release; never 2, the kernel's
// repeat value) and SYN_REPORT, in this order, as a real keyboard reports a key.
std::array<UinputEvent, 3> uinputEventsFor(const KeyStroke& stroke);

// The key codes the virtual keyboard declares: every code keybd_event can produce (1 … 0x7F for
// the scan codes, and the table's keys).
std::vector<std::uint16_t> uinputKeyCodes();

}  // namespace korvanta::platform::linux_keys
