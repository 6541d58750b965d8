#pragma once
// The closed loop over virtual time: a gear model whose shifts pass the router, with GameSync as
// its loop policy, on their way to a VirtualGame, whose packets go through a format's real parser
// back to GameSync. Every shift the game receives is recorded with its time and whether the loop
// or the lever sent it.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/GameSync.h"
#include "core/GearModel.h"
#include "engine/Router.h"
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
        : game(time, o), format_(format), sync(time, router, settleMs) {
        router.setPolicy(Router::Slot::loop, &sync);
        model.setObserver([this](const GearState& s) {
            const Gear g = *gearOfText(s.akt_Gang);
            if (g != lastLever_) leverMoves.push_back(time.now());
            lastLever_ = g;
            router.leverMoved(g);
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
    class Recorder final : public ShiftSink {
    public:
        explicit Recorder(SyncRig& rig) : rig_(rig) {}
        void send(const korvanta::Shift& shift) override {
            rig_.shifts.push_back({rig_.time.now(), shift.up() ? +1 : -1, shift.origin == ShiftOrigin::correction});
            rig_.game.send(shift);
        }

    private:
        SyncRig& rig_;
    };

    void packet(int place) {
        if (!format_) return sync.gameGear(*GameGear::fromPlace(place));
        packets::Kind kind = packets::Kind::outGauge;
        if (*format_ == telemetry::Format::forza) kind = packets::Kind::forza;
        if (*format_ == telemetry::Format::f1) kind = packets::Kind::f1;
        const packets::Bytes bytes = packets::gearPacket(kind, place);
        const telemetry::Reading r = telemetry::parse(*format_, bytes);
        packets.add(r);
        if (r.ok()) sync.gameGear(r.gear());
    }

    std::optional<telemetry::Format> format_;
    Gear lastLever_ = Gear::N;
    Recorder out_{*this};

public:
    Router router{out_, [this] { return leverGear(); }};
    GameSync sync;
    GearModel model{*arrow, router};
};

}  // namespace korvanta::test
