#pragma once
// The closed loop over virtual time: a gear model whose shifts pass GameSync on their way to a
// VirtualGame, whose packets go through a format's real parser back to GameSync. Every shift the
// game receives is recorded with its time and whether the loop or the lever sent it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/GameSync.h"
#include "core/GearModel.h"
#include "telemetry/Formats.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/telemetry/GamePackets.h"
#include "tests/support/telemetry/VirtualGame.h"

namespace korvanta::test {

class SyncRig {
public:
    struct Shift {
        std::int64_t at;
        int direction;
        bool correction;  // sent by the loop; else by the lever (gear model)
    };

    // Packets travel as `format`'s bytes through its parser; none: the place goes in directly.
    explicit SyncRig(VirtualGame::Options o, std::optional<telemetry::Format> format = std::nullopt,
                     int settleMs = kSettleMs)
        : game(time, o), format_(format), sync(time, correctionOut_, settleMs) {
        model.setObserver([this](const GearState& s) {
            const Gear g = *gearOfText(s.akt_Gang);
            if (g != lastLever_) leverMoves.push_back(time.now());
            lastLever_ = g;
            sync.leverGear(g);
        });
        game.onPacket = [this](int place) { packet(place); };
    }

    // The lever to `g` (a gear selection, as the lever poll makes it).
    void lever(Gear g) { model.Gang(g); }
    Gear leverGear() const { return *gearOfText(model.state().akt_Gang); }
    // Where the loop wants the game: the lever's gear, or the car's top when the lever is above.
    int expectedPlace(int top) const { return std::min(static_cast<int>(leverGear()), top + 1); }

    int corrections() const {
        int n = 0;
        for (const Shift& s : shifts) n += s.correction;
        return n;
    }
    std::int64_t lastLeverShiftAt() const {
        std::int64_t at = -1;
        for (const Shift& s : shifts)
            if (!s.correction) at = s.at;
        return at;
    }

    VirtualTime time;
    std::unique_ptr<Timer> arrow = time.createTimer(250, false);
    VirtualGame game;
    std::vector<Shift> shifts;
    std::vector<std::int64_t> leverMoves;  // times of every lever selection that changed the gear
    telemetry::Counts packets;

private:
    class Recorder final : public ShiftHooks {
    public:
        Recorder(SyncRig& rig, bool correction) : rig_(rig), correction_(correction) {}
        void hoch_action() override { send(+1); }
        void runter_action() override { send(-1); }

    private:
        void send(int d) {
            rig_.shifts.push_back({rig_.time.now(), d, correction_});
            d > 0 ? rig_.game.hoch_action() : rig_.game.runter_action();
        }
        SyncRig& rig_;
        bool correction_;
    };

    void packet(int place) {
        if (!format_) return sync.gameGear(*GameGear::fromPlace(place));
        // Kind follows the table's order of formats.
        const packets::Bytes bytes = packets::gearPacket(packets::kKinds[static_cast<int>(*format_)], place);
        const telemetry::Reading r = telemetry::parse(*format_, bytes);
        packets.add(r);
        if (r.ok()) sync.gameGear(r.gear());
    }

    std::optional<telemetry::Format> format_;
    Gear lastLever_ = Gear::N;
    Recorder correctionOut_{*this, true};
    Recorder leverOut_{*this, false};

public:
    GameSync sync;
    GameSyncHooks leverHooks{sync, leverOut_, [this] { return leverGear(); }};
    GearModel model{*arrow, leverHooks};
};

}  // namespace korvanta::test
