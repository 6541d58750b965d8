#pragma once
// The gear texts and the display state that goes with them. The main window shows exactly
// this; nothing else holds the texts.
#include <array>

#include "core/Gears.h"

namespace korvanta {

struct GearState {
    GearText akt_Gang = "N";       // current gear
    GearText letzter_Gang = " ";   // current gear as it was just before the last selection
    GearText vor_Gang = "R";       // one step down the sequence, blank at R
    GearText nae_Gang = "1";       // one step up the sequence, blank at 6

    // Knob pictures kn_r, kn_n, kn_1 … kn_6, indexed by Gear.
    std::array<bool, kGearCount> kn{false, true, false, false, false, false, false, false};

    bool hochgeschaltet = false;   // red arrow up
    bool runtergeschaltet = false; // red arrow down

    bool Connected = false;        // "Lenkrad verbunden!"
    bool notConnected = true;      // the large red "x"
    bool notConnected2 = true;     // "Lenkrad nicht verbunden!"
    bool Testrun = false;          // "Funktionstest läuft!"

    bool knob(Gear g) const { return kn[static_cast<int>(g)]; }
    bool operator==(const GearState&) const = default;
};

}  // namespace korvanta
