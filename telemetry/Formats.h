#pragma once
// The telemetry formats Korvanta reads: one row each, the one place their facts live (name,
// family and games, settings key, default port, how Korvanta reaches the game, what the player
// sets in the game, the reader). The window shows these texts; the settings file stores `key`;
// "Automatisch" listens on every row's default port and asks the rows which format a packet is.
// Adding a format is a row here and its reader (for a plain layout, a table of Layout.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "telemetry/Parsers.h"

namespace korvanta::telemetry {

enum class Format : std::uint8_t { outGauge, forza, f1, codemasters, eaWrc, projectCars, assettoCorsa };
inline constexpr int kFormatCount = 7;

// How the packets come: sent by the game to a port Korvanta listens on, or sent to Korvanta only
// after it asked at the game's own port (a handshake).
enum class Transport : std::uint8_t { listen, askGame };

struct FormatInfo {
    Format format;
    const char* key;             // in the settings file: "outgauge", "forza", "f1", …
    const char* name;            // as the window names it
    const char* family;          // German, as "Erkannt: …" names what it hears
    const char* games;           // games known to send it
    std::uint16_t defaultPort;   // listen: where Korvanta listens; askGame: the game's port. See Formats.cpp
    Transport transport;
    bool tellsCarGears;          // the packets say how many forward gears the car has
    const char* inGame;          // German: what to set in the game
    Reading (*parse)(Packet);
};

const std::array<FormatInfo, kFormatCount>& formats();
const FormatInfo& infoOf(Format f);
std::optional<Format> formatOfKey(std::string_view key);
inline Reading parse(Format f, Packet p) { return infoOf(f).parse(p); }

// The settings key of "Automatisch".
inline constexpr std::string_view kAutomaticKey = "auto";

// Which format a packet that came to `port` is: the first row listening there by default whose
// reader gives a gear. Formats sharing a port (F1, Codemasters' legacy UDP and EA SPORTS WRC on
// 20777) are told apart by the packets themselves: their lengths and headers do not overlap.
struct Recognised {
    std::optional<Format> format;  // none: no row gave a gear
    Reading reading = Reading::ignored(Reason::unknownFormat);  // that row's; else the first row's
};
Recognised recognise(std::uint16_t port, Packet p);

// The ports "Automatisch" listens on, each once, in the table's order (not the askGame ports).
std::span<const std::uint16_t> automaticPorts();

// The address a listener takes unless the player types another one.
inline constexpr const char* kDefaultAddress = "127.0.0.1";
// German, for the window beside the address field: why another address is rarely wise.
extern const char* const kOtherAddressNote;
// The longest packet any format sends (F1's car telemetry); a receive buffer above it can tell a
// datagram that is too long from one that fits.
inline constexpr std::size_t kLongestPacket = 1352;

}  // namespace korvanta::telemetry
