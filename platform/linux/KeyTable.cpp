#include "platform/linux/KeyTable.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>

#include "platform/InputApi.h"

namespace korvanta::platform::linux_keys {

namespace {

constexpr std::array kRows = std::to_array<KeyRow>({
    {0x70, KEY_F1, 0x3B, false, XK_F1, "F1"},
    {0x71, KEY_F2, 0x3C, false, XK_F2, "F2"},
    {VK_F3, KEY_F3, 0x3D, false, XK_F3, "F3"},
    {VK_F4, KEY_F4, 0x3E, false, XK_F4, "F4"},
    {0x74, KEY_F5, 0x3F, false, XK_F5, "F5"},
    {0x75, KEY_F6, 0x40, false, XK_F6, "F6"},
    {0x76, KEY_F7, 0x41, false, XK_F7, "F7"},
    {0x77, KEY_F8, 0x42, false, XK_F8, "F8"},
    {0x78, KEY_F9, 0x43, false, XK_F9, "F9"},
    {0x79, KEY_F10, 0x44, false, XK_F10, "F10"},
    {0x7A, KEY_F11, 0x57, false, XK_F11, "F11"},
    {0x7B, KEY_F12, 0x58, false, XK_F12, "F12"},
    // Modifiers: the generic virtual keys are the left ones, as on Windows.
    {VK_SHIFT, KEY_LEFTSHIFT, 0x2A, false, XK_Shift_L, "Shift"},
    {VK_CONTROL, KEY_LEFTCTRL, 0x1D, false, XK_Control_L, "Ctrl"},
    {VK_MENU, KEY_LEFTALT, 0x38, false, XK_Alt_L, "Alt"},
    {0xA0, KEY_LEFTSHIFT, 0x2A, false, XK_Shift_L, "LShift"},
    {0xA1, KEY_RIGHTSHIFT, 0x36, false, XK_Shift_R, "RShift"},
    {0xA2, KEY_LEFTCTRL, 0x1D, false, XK_Control_L, "LCtrl"},
    {0xA3, KEY_RIGHTCTRL, 0x1D, true, XK_Control_R, "RCtrl"},
    {0xA4, KEY_LEFTALT, 0x38, false, XK_Alt_L, "LAlt"},
    {0xA5, KEY_RIGHTALT, 0x38, true, XK_Alt_R, "RAlt"},
    // Letters, top row to bottom row.
    {'A', KEY_A, 0x1E, false, XK_a, "A"},
    {'B', KEY_B, 0x30, false, XK_b, "B"},
    {'C', KEY_C, 0x2E, false, XK_c, "C"},
    {'D', KEY_D, 0x20, false, XK_d, "D"},
    {'E', KEY_E, 0x12, false, XK_e, "E"},
    {'F', KEY_F, 0x21, false, XK_f, "F"},
    {'G', KEY_G, 0x22, false, XK_g, "G"},
    {'H', KEY_H, 0x23, false, XK_h, "H"},
    {'I', KEY_I, 0x17, false, XK_i, "I"},
    {'J', KEY_J, 0x24, false, XK_j, "J"},
    {'K', KEY_K, 0x25, false, XK_k, "K"},
    {'L', KEY_L, 0x26, false, XK_l, "L"},
    {'M', KEY_M, 0x32, false, XK_m, "M"},
    {'N', KEY_N, 0x31, false, XK_n, "N"},
    {'O', KEY_O, 0x18, false, XK_o, "O"},
    {'P', KEY_P, 0x19, false, XK_p, "P"},
    {'Q', KEY_Q, 0x10, false, XK_q, "Q"},
    {'R', KEY_R, 0x13, false, XK_r, "R"},
    {'S', KEY_S, 0x1F, false, XK_s, "S"},
    {'T', KEY_T, 0x14, false, XK_t, "T"},
    {'U', KEY_U, 0x16, false, XK_u, "U"},
    {'V', KEY_V, 0x2F, false, XK_v, "V"},
    {'W', KEY_W, 0x11, false, XK_w, "W"},
    {'X', KEY_X, 0x2D, false, XK_x, "X"},
    {'Y', KEY_Y, 0x15, false, XK_y, "Y"},
    {'Z', KEY_Z, 0x2C, false, XK_z, "Z"},
    // Digits of the main block.
    {'0', KEY_0, 0x0B, false, XK_0, "0"},
    {'1', KEY_1, 0x02, false, XK_1, "1"},
    {'2', KEY_2, 0x03, false, XK_2, "2"},
    {'3', KEY_3, 0x04, false, XK_3, "3"},
    {'4', KEY_4, 0x05, false, XK_4, "4"},
    {'5', KEY_5, 0x06, false, XK_5, "5"},
    {'6', KEY_6, 0x07, false, XK_6, "6"},
    {'7', KEY_7, 0x08, false, XK_7, "7"},
    {'8', KEY_8, 0x09, false, XK_8, "8"},
    {'9', KEY_9, 0x0A, false, XK_9, "9"},
    // A few more of the main block.
    {0x08, KEY_BACKSPACE, 0x0E, false, XK_BackSpace, "Backspace"},
    {0x09, KEY_TAB, 0x0F, false, XK_Tab, "Tab"},
    {0x0D, KEY_ENTER, 0x1C, false, XK_Return, "Enter"},
    {0x1B, KEY_ESC, 0x01, false, XK_Escape, "Escape"},
    {0x20, KEY_SPACE, 0x39, false, XK_space, "Space"},
    // Comma and period sit on the same key on German and US keyboards.
    {0xBC, KEY_COMMA, 0x33, false, XK_comma, "Comma"},
    {0xBE, KEY_DOT, 0x34, false, XK_period, "Period"},
    // Keypad: the scan code is the Linux key code here too.
    {0x60, KEY_KP0, 0x52, false, XK_KP_0, "Num0"},
    {0x61, KEY_KP1, 0x4F, false, XK_KP_1, "Num1"},
    {0x62, KEY_KP2, 0x50, false, XK_KP_2, "Num2"},
    {0x63, KEY_KP3, 0x51, false, XK_KP_3, "Num3"},
    {0x64, KEY_KP4, 0x4B, false, XK_KP_4, "Num4"},
    {0x65, KEY_KP5, 0x4C, false, XK_KP_5, "Num5"},
    {0x66, KEY_KP6, 0x4D, false, XK_KP_6, "Num6"},
    {0x67, KEY_KP7, 0x47, false, XK_KP_7, "Num7"},
    {0x68, KEY_KP8, 0x48, false, XK_KP_8, "Num8"},
    {0x69, KEY_KP9, 0x49, false, XK_KP_9, "Num9"},
    {0x6A, KEY_KPASTERISK, 0x37, false, XK_KP_Multiply, "NumMultiply"},
    {0x6B, KEY_KPPLUS, 0x4E, false, XK_KP_Add, "NumAdd"},
    {0x6D, KEY_KPMINUS, 0x4A, false, XK_KP_Subtract, "NumSubtract"},
    {0x6E, KEY_KPDOT, 0x53, false, XK_KP_Delete, "NumDecimal"},  // KP_Decimal also names KEY_KPCOMMA
    // E0 keys: here the Linux key code differs from the scan code.
    {0x21, KEY_PAGEUP, 0x49, true, XK_Prior, "PageUp"},
    {0x22, KEY_PAGEDOWN, 0x51, true, XK_Next, "PageDown"},
    {0x23, KEY_END, 0x4F, true, XK_End, "End"},
    {0x24, KEY_HOME, 0x47, true, XK_Home, "Home"},
    {0x25, KEY_LEFT, 0x4B, true, XK_Left, "Left"},
    {0x26, KEY_UP, 0x48, true, XK_Up, "Up"},
    {0x27, KEY_RIGHT, 0x4D, true, XK_Right, "Right"},
    {0x28, KEY_DOWN, 0x50, true, XK_Down, "Down"},
    {0x2D, KEY_INSERT, 0x52, true, XK_Insert, "Insert"},
    {0x2E, KEY_DELETE, 0x53, true, XK_Delete, "Delete"},
    {0x6F, KEY_KPSLASH, 0x35, true, XK_KP_Divide, "NumDivide"},
});

}  // namespace

std::span<const KeyRow> keyTable() { return kRows; }

const KeyRow* rowForVk(unsigned vk) {
    const auto it = std::find_if(kRows.begin(), kRows.end(), [vk](const KeyRow& r) { return r.vk == vk; });
    return it == kRows.end() ? nullptr : &*it;
}

unsigned scanCodeForVk(unsigned vk) {
    const KeyRow* row = rowForVk(vk);
    return row ? row->scan : 0u;
}

std::optional<KeyStroke> strokeFor(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) {
    const bool down = (flags & KEYEVENTF_KEYUP) == 0;
    if (vk != 0) {
        const KeyRow* row = rowForVk(vk);
        if (!row) return std::nullopt;
        return KeyStroke{row->code, scan, down};
    }
    if (scan == 0 || scan >= 0x80) return std::nullopt;
    if ((flags & KEYEVENTF_EXTENDEDKEY) == 0) return KeyStroke{scan, scan, down};
    const auto it = std::find_if(kRows.begin(), kRows.end(),
                                 [scan](const KeyRow& r) { return r.extended && r.scan == scan; });
    if (it == kRows.end()) return std::nullopt;
    return KeyStroke{it->code, scan, down};
}

std::uint8_t scanForCode(std::uint16_t code) {
    const auto it = std::find_if(kRows.begin(), kRows.end(),
                                 [code](const KeyRow& r) { return r.extended && r.code == code; });
    if (it != kRows.end()) return it->scan;
    return code < 0x80 ? static_cast<std::uint8_t>(code) : 0;
}

}  // namespace korvanta::platform::linux_keys
