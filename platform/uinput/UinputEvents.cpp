#include "platform/uinput/UinputEvents.h"

#include <linux/input-event-codes.h>

#include <algorithm>

namespace korvanta::platform::linux_keys {

std::array<UinputEvent, 3> uinputEventsFor(const KeyStroke& stroke) {
    return {{
        {EV_MSC, MSC_SCAN, stroke.scan},
        {EV_KEY, stroke.code, stroke.down ? 1 : 0},
        {EV_SYN, SYN_REPORT, 0},
    }};
}

std::vector<std::uint16_t> uinputKeyCodes() {
    std::vector<std::uint16_t> codes;
    for (std::uint16_t code = 1; code < 0x80; ++code) codes.push_back(code);
    for (const KeyRow& row : keyTable()) codes.push_back(row.code);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

}  // namespace korvanta::platform::linux_keys
