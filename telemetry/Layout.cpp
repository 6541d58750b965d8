#include "telemetry/Layout.h"

#include <bit>
#include <cmath>

#include "telemetry/Bytes.h"

namespace korvanta::telemetry {

std::size_t sizeOf(Field field) {
    switch (field) {
    case Field::none: return 0;
    case Field::u8:
    case Field::s8:
    case Field::lowNibble:
    case Field::highNibble: return 1;
    case Field::s32:
    case Field::f32: return 4;
    }
    return 0;
}

std::optional<int> wholeField(Packet p, Field field, std::size_t at) {
    switch (field) {
    case Field::none: return std::nullopt;
    case Field::u8: return bytes::u8(p, at);
    case Field::s8: return bytes::i8(p, at);
    case Field::lowNibble: return bytes::u8(p, at) & 0x0F;
    case Field::highNibble: return bytes::u8(p, at) >> 4;
    case Field::s32: return bytes::i32(p, at);
    case Field::f32: {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bytes::i32(p, at)));
        // A gear is a small whole number; anything else is no gear, never a rounded one.
        if (!std::isfinite(v) || std::fabs(v) > 1000.0f || v != std::floor(v)) return std::nullopt;
        return static_cast<int>(v);
    }
    }
    return std::nullopt;
}

namespace {

bool inside(Packet p, Field field, std::size_t at) { return at + sizeOf(field) <= p.size(); }

}  // namespace

Reading readLayouts(Packet p, std::span<const Layout> layouts) {
    const Layout* layout = nullptr;
    for (const Layout& l : layouts)
        if (l.length == p.size()) layout = &l;
    if (!layout) return Reading::ignored(Reason::wrongLength);
    for (const Match& m : layout->must) {
        if (m.field == Field::none) continue;
        if (!inside(p, m.field, m.at) || wholeField(p, m.field, m.at) != m.value) return Reading::ignored(m.otherwise);
    }
    const GearCode& code = layout->gear;
    if (!inside(p, code.field, code.at)) return Reading::ignored(Reason::wrongLength);
    const auto value = wholeField(p, code.field, code.at);
    if (!value) return Reading::ignored(Reason::notWholeGear);

    int gears = 0;
    if (layout->gearsField != Field::none && inside(p, layout->gearsField, layout->gearsAt)) {
        const auto n = wholeField(p, layout->gearsField, layout->gearsAt);
        if (n && *n >= 1 && *n <= GameGear::kMostForwardGears) gears = *n;  // else: not told
    }
    if (*value == code.reverse) return Reading::of(GameGear::reverse(), gears);
    if (*value == code.neutral) return Reading::of(GameGear::neutral(), gears);
    if (code.otherReverse && *value == *code.otherReverse && gears < *code.otherReverse - code.first + 1)
        return Reading::of(GameGear::reverse(), gears);
    const int n = *value - code.first + 1;
    if (n < 1 || n > code.top) return Reading::ignored(Reason::gearOutOfRange);
    const auto forward = GameGear::forward(n);
    if (!forward) return Reading::ignored(Reason::gearOutOfRange);
    return Reading::of(*forward, gears);
}

}  // namespace korvanta::telemetry
