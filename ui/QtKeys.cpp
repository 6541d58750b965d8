#include "ui/QtKeys.h"

#include "output/ShiftKeys.h"

namespace korvanta::ui {

// F-keys, letters and digits by their codes, the keypad with Qt's keypad modifier, the rest by name.
std::optional<QKeyCombination> qtKeyOf(std::uint8_t vk) {
    if (!korvanta::isShiftKeyChoice(vk)) return std::nullopt;
    if (vk >= 0x70 && vk <= 0x7B) return Qt::Key(Qt::Key_F1 + (vk - 0x70));
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return Qt::Key(vk);
    if (vk >= 0x60 && vk <= 0x69) return Qt::KeypadModifier | Qt::Key(Qt::Key_0 + (vk - 0x60));
    switch (vk) {
    case 0x6A: return Qt::KeypadModifier | Qt::Key_Asterisk;
    case 0x6B: return Qt::KeypadModifier | Qt::Key_Plus;
    case 0x6D: return Qt::KeypadModifier | Qt::Key_Minus;
    case 0x6E: return Qt::KeypadModifier | Qt::Key_Period;
    case 0x6F: return Qt::KeypadModifier | Qt::Key_Slash;
    case 0x21: return Qt::Key_PageUp;
    case 0x22: return Qt::Key_PageDown;
    case 0x23: return Qt::Key_End;
    case 0x24: return Qt::Key_Home;
    case 0x25: return Qt::Key_Left;
    case 0x26: return Qt::Key_Up;
    case 0x27: return Qt::Key_Right;
    case 0x28: return Qt::Key_Down;
    case 0x2D: return Qt::Key_Insert;
    case 0x2E: return Qt::Key_Delete;
    case 0x20: return Qt::Key_Space;
    case 0x0D: return Qt::Key_Return;
    case 0x08: return Qt::Key_Backspace;
    case 0xBC: return Qt::Key_Comma;
    case 0xBE: return Qt::Key_Period;
    default: return std::nullopt;
    }
}

std::optional<std::uint8_t> virtualKeyOf(QKeyCombination qt) {
    // The German keypad's decimal key types a comma.
    if (qt == (Qt::KeypadModifier | Qt::Key_Comma)) return std::uint8_t{0x6E};
    for (const std::uint8_t vk : korvanta::shiftKeyChoices())
        if (qtKeyOf(vk) == qt) return vk;
    return std::nullopt;
}

}  // namespace korvanta::ui
