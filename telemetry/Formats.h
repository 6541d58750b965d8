#pragma once
// The telemetry formats Korvanta reads: the one place their facts live (name, settings key,
// default port, what the player sets in the game, the parser). The window shows these texts; the
// settings file stores `key`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "telemetry/Parsers.h"

namespace korvanta::telemetry {

enum class Format : std::uint8_t { outGauge, forza, f1 };
inline constexpr int kFormatCount = 3;

struct FormatInfo {
    Format format;
    const char* key;             // in the settings file: "outgauge", "forza", "f1"
    const char* name;            // as the window names it
    const char* games;           // games known to send it
    std::uint16_t defaultPort;   // see Formats.cpp for why each
    const char* inGame;          // German: what to set in the game
    Reading (*parse)(Packet);
};

const std::array<FormatInfo, kFormatCount>& formats();
const FormatInfo& infoOf(Format f);
std::optional<Format> formatOfKey(std::string_view key);
inline Reading parse(Format f, Packet p) { return infoOf(f).parse(p); }

// The address a listener takes unless the player types another one.
inline constexpr const char* kDefaultAddress = "127.0.0.1";
// German, for the window beside the address field: why another address is rarely wise.
extern const char* const kOtherAddressNote;
// The longest packet any format sends (F1's car telemetry); a receive buffer above it can tell a
// datagram that is too long from one that fits.
inline constexpr std::size_t kLongestPacket = 1352;

}  // namespace korvanta::telemetry
