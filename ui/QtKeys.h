#pragma once
// The Qt key of a key in the key table (platform/Keys.h), and back: the settings window shows and
// takes the shift keys by them, the main window turns the PostMessage method's key messages into
// key events with them.
#include <QKeyCombination>

#include <cstdint>
#include <optional>

namespace korvanta::ui {

// The Qt key of a key a player may choose; nothing for any other key.
std::optional<QKeyCombination> qtKeyOf(std::uint8_t vk);
// The choosable key a Qt key names; nothing when it names none.
std::optional<std::uint8_t> virtualKeyOf(QKeyCombination qt);

}  // namespace korvanta::ui
