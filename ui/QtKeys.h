#pragma once
// The Qt key of a key in the key table (platform/Keys.h), and back: the settings window shows and
// takes the shift keys by them, the main window turns the PostMessage method's key messages into
// key events with them.
#include <QKeyCombination>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvanta::ui {

// The Qt key of a key a player may choose; nothing for any other key.
std::optional<QKeyCombination> qtKeyOf(std::uint8_t vk);
// The choosable key a Qt key names; nothing when it names none.
std::optional<std::uint8_t> virtualKeyOf(QKeyCombination qt);

// How the settings window's list of choosable keys names a key: its run ("F1–F12", "A–Z",
// "0–9", from the first and last of the run in the key table), its group ("der Ziffernblock",
// "die Pfeiltasten", "Bild auf/ab") or its German name; empty for a key the list cannot name.
QString choiceLabel(std::uint8_t vk);
// Every choosable key's label once, in key-table order: "F1–F12, A–Z, …, Einfg und Entf".
QString choosableKeysText();

}  // namespace korvanta::ui
