#pragma once
// A sequential gearbox over virtual time, for the closed-loop tests and the benchmark: the game as
// the shifts reach it. It reads the keyboard once per frame (one key per frame), ignores
// shift keys while its own shift runs, while paused, and beyond its top or its lowest gear, and
// sends its gear in a packet every packet interval unless paused. A restart puts it in N.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/Shift.h"
#include "tests/support/VirtualTime.h"

namespace korvanta::test {

class VirtualGame final : public ShiftSink {
public:
    // When the game's telemetry shows the new gear: when the shift starts, when it ends, or N
    // while it runs and the new gear at its end (as Forza Horizon shows 11 mid-shift).
    enum class Report { atStart, atEnd, neutralWhileShifting };
    struct Options {
        int top = 6;            // forward gears (5 … 8)
        int lowestPlace = 0;    // where shifting down stops: 0 R, 1 N, 2 1st
        int shiftMs = 200;      // keys are ignored for this long after a shift starts
        Report report = Report::atEnd;
        int frameMs = 16;       // how often it reads the keyboard
        int packetMs = 16;      // how often it sends its gear (60 Hz)
        int autoShiftMs = 1000; // its automatic gearbox, off until setAutomatic(true): a shift of
                                // its own this often, up to the top, down to 2nd, up again.
                                // Keys still reach it.
    };

    VirtualGame(VirtualTime& time, Options o)
        : time_(time), o_(o),
          frame_(time.createTimer(o.frameMs, true)),
          shiftEnd_(time.createTimer(o.shiftMs, false)),
          packet_(time.createTimer(o.packetMs, true)),
          auto_(time.createTimer(o.autoShiftMs, false)) {
        auto_->setOnTimer([this] { autoShift(); });
        frame_->setOnTimer([this] { frame(); });
        shiftEnd_->setOnTimer([this] { endShift(); });
        packet_->setOnTimer([this] {
            if (!paused_ && onPacket) onPacket(reported_);
        });
    }

    void send(const Shift& shift) override { keys_.push_back(shift.up() ? +1 : -1); }

    // The packet's gear as a place (0 R, 1 N, 2 1st …); set by the test.
    std::function<void(int place)> onPacket;

    int place() const { return place_; }        // the gear the car is in
    int reported() const { return reported_; }  // the gear its telemetry shows now
    bool shifting() const { return shifting_; }
    void restart() {
        keys_.clear();
        shiftEnd_->setEnabled(false);
        shifting_ = false;
        place_ = reported_ = 1;
        changes.push_back({time_.now(), place_});
    }
    void pause(bool on) { paused_ = on; }
    // The gearbox jumps to this place by itself (a gear popping out, a game resetting its car).
    void force(int place) { setPlace(place); }
    // The next n keys are lost on the way (the game looked away, a loading screen).
    void dropNext(int n) { drop_ += n; }
    void setTop(int top) { o_.top = top; }
    // The automatic gearbox off (the player switched it off) or on again.
    void setAutomatic(bool on) { auto_->setEnabled(on); }

    // What became of the keys.
    int taken = 0, ignoredBusy = 0, ignoredPaused = 0, ignoredAtEnd = 0, dropped = 0, ownShifts = 0;
    struct Change {
        std::int64_t at;
        int place;
    };
    std::vector<Change> changes;  // every change of place_

private:
    void frame() {
        if (keys_.empty()) return;
        const int d = keys_.front();
        keys_.pop_front();
        if (drop_ > 0) {
            --drop_;
            ++dropped;
            return;
        }
        if (paused_) return void(++ignoredPaused);
        if (shifting_) return void(++ignoredBusy);
        const int to = place_ + d;
        if (to < o_.lowestPlace || to > o_.top + 1) return void(++ignoredAtEnd);
        ++taken;
        shifting_ = true;
        target_ = to;
        shiftEnd_->setEnabled(true);
        if (o_.report == Report::atStart) setPlace(to);
        else if (o_.report == Report::neutralWhileShifting) reported_ = 1;
    }
    void endShift() {
        shiftEnd_->setEnabled(false);
        shifting_ = false;
        if (o_.report != Report::atStart) setPlace(target_);
    }
    void autoShift() {
        if (paused_ || shifting_) return;
        if (place_ >= o_.top + 1) autoUp_ = false;
        if (place_ <= 3) autoUp_ = true;
        ++ownShifts;
        setPlace(place_ + (autoUp_ ? 1 : -1));
    }
    void setPlace(int p) {
        place_ = reported_ = p;
        changes.push_back({time_.now(), p});
    }

    VirtualTime& time_;
    Options o_;
    std::unique_ptr<Timer> frame_, shiftEnd_, packet_, auto_;
    bool autoUp_ = true;
    std::deque<int> keys_;
    int place_ = 1, reported_ = 1, target_ = 1, drop_ = 0;
    bool shifting_ = false, paused_ = false;
};

}  // namespace korvanta::test
