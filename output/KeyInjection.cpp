#include "output/KeyInjection.h"

#include <array>

#include "platform/Keys.h"

namespace korvanta {

using platform::KEYEVENTF_EXTENDEDKEY;
using platform::KEYEVENTF_KEYUP;

namespace {

struct ModifierRow {
    bool Modifiers::*member;
    std::uint8_t vk;
};

// Table order: pressed in this order, released in reverse.
constexpr std::array<ModifierRow, 3> kModifierTable{{
    {&Modifiers::ctrl, platform::VK_CONTROL},
    {&Modifiers::shift, platform::VK_SHIFT},
    {&Modifiers::alt, platform::VK_MENU},
}};

std::uint8_t scanCodeOf(platform::InputApi& input, unsigned vk) {
    return static_cast<std::uint8_t>(input.MapVirtualKeyW(vk));
}

// Puts the saved key state table back when it leaves scope, on every path.
class KeyboardStateRestore {
public:
    KeyboardStateRestore(platform::InputApi& input, const platform::KeyboardState& saved)
        : input_(input), saved_(saved) {}
    ~KeyboardStateRestore() { input_.SetKeyboardState(saved_); }
    KeyboardStateRestore(const KeyboardStateRestore&) = delete;
    KeyboardStateRestore& operator=(const KeyboardStateRestore&) = delete;

private:
    platform::InputApi& input_;
    const platform::KeyboardState& saved_;
};

constexpr std::uint8_t kExtendedFlag = 0x80;  // DirectInput's mark of an E0 key

}  // namespace

bool isExtendedKey(std::uint8_t vk) {
    const platform::Key* key = platform::keyForVk(vk);
    return key && key->extended;
}

std::uint8_t directInputCode(platform::InputApi& input, std::uint8_t vk) {
    const auto scan = static_cast<std::uint8_t>(input.MapVirtualKeyW(vk) & 0x7F);
    return isExtendedKey(vk) ? static_cast<std::uint8_t>(scan | kExtendedFlag) : scan;
}

void PostKeyEx32(platform::InputApi& input, std::uint16_t key, Modifiers modifiers, bool specialKey) {
    for (const ModifierRow& row : kModifierTable)
        if (modifiers.*row.member) input.keybd_event(row.vk, scanCodeOf(input, row.vk), 0);
    const std::uint32_t flags = specialKey ? KEYEVENTF_EXTENDEDKEY : 0;
    const auto vk = static_cast<std::uint8_t>(key);  // keybd_event takes the low byte
    const std::uint8_t scan = scanCodeOf(input, key);
    input.keybd_event(vk, scan, flags);
    input.keybd_event(vk, scan, flags | KEYEVENTF_KEYUP);
    for (auto row = kModifierTable.rbegin(); row != kModifierTable.rend(); ++row)
        if (modifiers.*(row->member)) input.keybd_event(row->vk, scanCodeOf(input, row->vk), KEYEVENTF_KEYUP);
}

void SendDxScanKey(platform::InputApi& input, std::uint8_t scan, bool down) {
    // DirectInput numbers an E0 key as its scan code plus 0x80 (DIK_UP 0xC8); keybd_event wants
    // the scan code and the extended-key flag, as a real keyboard delivers it.
    const std::uint32_t extended = (scan & 0x80) != 0 ? KEYEVENTF_EXTENDEDKEY : 0;
    input.keybd_event(0, static_cast<std::uint8_t>(scan & 0x7F), extended | (down ? 0 : KEYEVENTF_KEYUP));
}

void SendKeyStateMessages(platform::InputApi& input, std::uint8_t vk, std::uint8_t scan,
                          platform::WindowHandle window) {
    // A failed read leaves the zero table, which is then what goes back.
    platform::KeyboardState saved{};
    input.GetKeyboardState(saved);
    {
        const KeyboardStateRestore restore(input, saved);
        platform::KeyboardState only{};
        only[vk] = vk;  // the key's own value, the pressed bit 0x80 clear
        input.SetKeyboardState(only);
        input.SendMessageW(window, platform::WM_KEYDOWN, vk, 1);
    }
    input.Sleep(100);
    // The key's own scan code: scan code 1 would release Escape at every game that reads scan codes.
    const auto own = static_cast<std::uint8_t>(scan & 0x7F);  // the DirectInput code less its E0 mark
    input.keybd_event(vk, own, KEYEVENTF_KEYUP);
    input.keybd_event(vk, own, KEYEVENTF_KEYUP);
    input.SendMessageW(window, platform::WM_KEYUP, vk, 1);
    input.SendMessageW(window, platform::WM_KEYUP, vk, 1);
    SendDxScanKey(input, scan, false);
}

}  // namespace korvanta
