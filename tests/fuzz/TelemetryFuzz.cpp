// libFuzzer target for the game's gear. The first byte chooses what the rest is:
//   0, 1, 2  one datagram, read by every format's reader and recognised as on each port;
//   3        a stream of events for the closed loop over virtual time: lever moves through the
//            real gear model, the game's gear from packets, time passing, packets stopping, the
//            loop switched on and off.
// Aborts (and so reports) when:
//   - a reader gives a gear for a length its format does not define, or a gear outside its range,
//     or a car's gear count outside 0 … 10;
//   - Codemasters' reader gives a gear although its float gear is NaN, infinite or not whole;
//   - recognition on a port names a format whose reader gives no gear or another one;
//   - a correction goes out while the loop is off or has no fresh game gear, sooner than
//     kSettleMs after a lever move, a change of the game's gear or another shift (but at once
//     with the packet that confirms the last correction, one correction per such packet), or
//     away from the lever's gear;
//   - the status says anything but off while off, or has a game gear older than kStaleMs;
// and, through the sanitizers, on any crash, leak or undefined behaviour.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzBytes.h"
#include "core/GameSync.h"
#include "core/GearModel.h"
#include "engine/Router.h"
#include "telemetry/Formats.h"
#include "tests/support/VirtualTime.h"

namespace {

using namespace korvanta;

[[noreturn]] void broken(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

// The lengths that may give a gear, per format in the table's order; EA SPORTS WRC's structure
// has no fixed length (from 29 bytes on).
bool lengthOf(telemetry::Format f, std::size_t n) {
    using F = telemetry::Format;
    static const std::set<std::size_t> lengths[] = {{92, 96}, {311, 324, 331}, {1307, 1347, 1352}, {152, 264, 280},
                                                    {}, {556, 559}, {328}};
    if (f == F::eaWrc) return n >= 29;
    return lengths[static_cast<int>(f)].count(n) == 1;
}

void parsers(telemetry::Packet packet) {
    static const int highest[] = {11, 11, 9, 11, 11, 11, 11};  // the highest place: 10th, except F1's 8th
    for (int f = 0; f < telemetry::kFormatCount; ++f) {
        const auto format = static_cast<telemetry::Format>(f);
        const telemetry::Reading r = telemetry::parse(format, packet);
        if (!r.ok()) {
            if (static_cast<int>(r.reason()) >= telemetry::kReasonCount) broken("reason out of range");
            continue;
        }
        if (!lengthOf(format, packet.size())) broken("gear from a length the format lacks", std::to_string(packet.size()));
        if (r.gear().place() < 0 || r.gear().place() > highest[f]) broken("gear out of range", r.gear().text());
        if (r.carGears() < 0 || r.carGears() > GameGear::kMostForwardGears) broken("car's gears out of range");
        if (format == telemetry::Format::codemasters && !telemetry::wholeField(packet, telemetry::Field::f32, 132))
            broken("a gear from a float that is none");
    }
    for (std::uint16_t port : telemetry::automaticPorts()) {
        const telemetry::Recognised r = telemetry::recognise(port, packet);
        if (!r.format) continue;
        const telemetry::Reading own = telemetry::parse(*r.format, packet);
        if (!own.ok() || !r.reading.ok() || own.gear() != r.reading.gear()) broken("recognised as a format that disagrees");
        if (telemetry::infoOf(*r.format).defaultPort != port) broken("recognised on another format's port");
    }
}

using fuzz::Bytes;

class Loop final : public ShiftSink {
public:
    Loop() {
        router.setPolicy(Router::Slot::loop, &sync);
        model.setObserver([this](const GearState& s) {
            const Gear g = *gearOfText(s.akt_Gang);
            if (g != lever_) {
                lastEvent = time.now();
                confirming.reset();
            }
            lever_ = g;
            router.leverMoved(g);
        });
    }

    // What passed the router: a correction is checked; a shift the gear model sends that the
    // loop let pass also counts as an event.
    void send(const Shift& shift) override {
        if (shift.origin == ShiftOrigin::correction) return this->shift(shift.up() ? +1 : -1);
        lastEvent = time.now();
        confirming.reset();
    }

    void packet(int place) {
        const auto g = GameGear::fromPlace(place);
        if (!g || !on) return;
        // A change is an event, unless it is the gear the last correction aimed at: the settle
        // time then keeps counting from the correction.
        bool confirmed = false;
        if (!reading || *reading != *g) {
            if (confirming && *confirming == *g) {
                confirming.reset();
                confirmed = true;
            } else {
                lastEvent = time.now();
            }
        }
        reading = g;
        readAt = time.now();
        quickAllowed_ = confirmed;
        sync.gameGear(*g);
        quickAllowed_ = false;
    }

    // The player switches the loop: it starts afresh, with a new correction window.
    void toggle() {
        on = !on;
        sync.setEnabled(on);
        reading.reset();
        confirming.reset();
        corrections.clear();
    }

    void check() {
        const GameSyncStatus& s = sync.status();
        if (!on && s.state != GameSyncStatus::State::off) broken("status while off");
        if (s.game && time.now() - readAt > kStaleMs) broken("stale game gear in the status");
    }

    test::VirtualTime time;
    std::unique_ptr<Timer> arrow = time.createTimer(250, false);
    bool on = false;
    std::optional<GameGear> reading;
    std::int64_t readAt = -1000000;
    std::int64_t lastEvent = -1000000;
    std::vector<std::int64_t> corrections;
    std::optional<GameGear> confirming;  // where the last correction should take the game
    Router router{*this, [this] { return *gearOfText(model.state().akt_Gang); }};
    GameSync sync{time, router};
    GearModel model{*arrow, router};

private:
    void shift(int direction) {
        const std::int64_t now = time.now();
        if (!on) broken("correction while off");
        if (!reading || now - readAt > kStaleMs) broken("correction without a fresh game gear");
        if (now - lastEvent < kSettleMs && !quickAllowed_)
            broken("correction before the settle time", std::to_string(now - lastEvent));
        quickAllowed_ = false;  // one correction per confirming packet
        const int goal = static_cast<int>(lever_);
        const int off = goal - reading->place();
        if (off == 0 || (off > 0) != (direction > 0)) broken("correction away from the lever");
        confirming = GameGear::fromPlace(reading->place() + direction);
        corrections.push_back(now);
        lastEvent = now;
    }
    Gear lever_ = Gear::N;
    bool quickAllowed_ = false;  // inside the packet that confirmed the last correction
};

void loop(Bytes in) {
    Loop l;
    int place = 1;
    while (in.more()) {
        const std::uint8_t op = in.next();
        switch (op % 8) {
        case 0: l.model.Gang(static_cast<Gear>((op >> 3) % kGearCount)); break;  // the lever, anywhere
        case 1: (op & 8) ? l.model.But_Hochschalten() : l.model.But_Runterschalten(); break;
        case 2: place = in.next() % 13; l.packet(place); break;           // 12: beyond any gear
        case 3: l.packet(place); l.time.advance(1 + in.next() % 40); break;  // steady packets
        case 4: l.time.advance(in.next() * 8); break;                      // time without packets
        case 5: l.toggle(); break;
        case 6:  // packets at 60 Hz for a while
            for (int i = 0, n = in.next() % 64; i < n; ++i) {
                l.packet(place);
                l.time.advance(16);
                l.check();
            }
            break;
        case 7: l.time.advance(in.next() % 20); break;
        }
        l.check();
    }
    // Let everything settle with steady packets.
    for (int i = 0; i < 300; ++i) {
        l.packet(place);
        l.time.advance(16);
        l.check();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const telemetry::Packet rest(data + 1, size - 1);
    if (data[0] % 4 < 3) parsers(rest);
    else loop(Bytes(data + 1, size - 1));
    return 0;
}
