#include "platform/linux/KeyTable.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <vector>

#include "platform/InputApi.h"

namespace korvanta::platform::linux_keys {

namespace {

// The Linux key code of an E0 scan code, as the kernel's keyboard driver translates it.
std::uint16_t codeForExtendedScan(std::uint8_t scan) {
    switch (scan) {
    case 0x1D: return KEY_RIGHTCTRL;
    case 0x35: return KEY_KPSLASH;
    case 0x38: return KEY_RIGHTALT;
    case 0x47: return KEY_HOME;
    case 0x48: return KEY_UP;
    case 0x49: return KEY_PAGEUP;
    case 0x4B: return KEY_LEFT;
    case 0x4D: return KEY_RIGHT;
    case 0x4F: return KEY_END;
    case 0x50: return KEY_DOWN;
    case 0x51: return KEY_PAGEDOWN;
    case 0x52: return KEY_INSERT;
    case 0x53: return KEY_DELETE;
    default: return 0;
    }
}

const std::vector<KeyRow>& rows() {
    static const std::vector<KeyRow> table = [] {
        std::vector<KeyRow> out;
        for (const Key& key : keys()) {
            const std::uint16_t code = key.extended ? codeForExtendedScan(key.scan) : key.scan;
            out.push_back({key, code});
        }
        return out;
    }();
    return table;
}

}  // namespace

std::span<const KeyRow> keyTable() { return rows(); }

const KeyRow* rowForVk(unsigned vk) {
    const auto& table = rows();
    const auto it = std::find_if(table.begin(), table.end(), [vk](const KeyRow& r) { return r.vk == vk; });
    return it == table.end() ? nullptr : &*it;
}

std::optional<KeyStroke> strokeForScan(std::uint8_t scan, std::uint32_t flags) {
    const bool down = (flags & KEYEVENTF_KEYUP) == 0;
    if (scan == 0 || scan >= 0x80) return std::nullopt;
    if ((flags & KEYEVENTF_EXTENDEDKEY) == 0) return KeyStroke{scan, scan, down};
    const std::uint16_t code = codeForExtendedScan(scan);
    if (code == 0) return std::nullopt;
    return KeyStroke{code, scan, down};
}

std::optional<KeyStroke> strokeFor(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) {
    if (vk == 0) return strokeForScan(scan, flags);
    const KeyRow* row = rowForVk(vk);
    if (!row || row->code == 0) return std::nullopt;
    return KeyStroke{row->code, scan, (flags & KEYEVENTF_KEYUP) == 0};
}

std::uint8_t scanForCode(std::uint16_t code) {
    const auto& table = rows();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [code](const KeyRow& r) { return r.extended && r.code == code; });
    if (it != table.end()) return it->scan;
    return code < 0x80 ? static_cast<std::uint8_t>(code) : 0;
}

}  // namespace korvanta::platform::linux_keys
