// The closed loop over virtual time, against a sequential game that ignores keys while its own
// shift runs: a missed shift, a restart, a refused top gear, keys lost for a moment, packets that
// stop and return, a lever that keeps moving, a game that shifts by itself, paddles, and 200
// random lever moves per format.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "core/GameSync.h"
#include "tests/support/telemetry/SyncRig.h"

namespace korvanta {
namespace {

using test::SyncRig;
using test::VirtualGame;
using State = GameSyncStatus::State;

constexpr int kPlaceN = 1;
int placeOf(Gear g) { return static_cast<int>(g); }

// The loop on, packets flowing, the lever walked up to `g` with time for each shift.
void walkTo(SyncRig& rig, Gear g, int restMs = 600) {
    while (rig.leverGear() != g) {
        rig.lever(static_cast<Gear>(placeOf(rig.leverGear()) + (placeOf(g) > placeOf(rig.leverGear()) ? 1 : -1)));
        rig.time.advance(restMs);
    }
    rig.time.advance(1000);  // everything settled
}

SyncRig::Shift lastShift(const SyncRig& rig) { return rig.shifts.back(); }

TEST(GameSync, OffByDefaultTheLoopStaysOpen) {
    SyncRig rig({});
    EXPECT_EQ(rig.sync.status().state, State::off);
    walkTo(rig, Gear::G3);
    rig.game.dropNext(1);
    rig.lever(Gear::G4);
    rig.time.advance(5000);
    EXPECT_EQ(rig.corrections(), 0);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G3));  // one behind, for good
    EXPECT_EQ(rig.shifts.size(), 4u);                // every lever shift went out
}

TEST(GameSync, TheLoopClosesWithTheFirstPacket) {
    SyncRig rig({});
    rig.sync.setEnabled(true);
    EXPECT_EQ(rig.sync.status().state, State::noGameGear);
    rig.time.advance(20);  // the game's first packet
    EXPECT_EQ(rig.sync.status().state, State::holding);  // the lever in N is no goal
    EXPECT_EQ(rig.sync.status().game, GameGear::neutral());
    rig.lever(Gear::G1);
    rig.time.advance(500);
    EXPECT_EQ(rig.sync.status().state, State::inStep);
    rig.game.pause(true);
    rig.time.advance(kStaleMs + 20);
    EXPECT_EQ(rig.sync.status().state, State::noGameGear);
    EXPECT_FALSE(rig.sync.status().game.has_value());
}

TEST(GameSync, AMissedShiftIsCorrectedOnceEverythingSettled) {
    SyncRig rig({});
    rig.sync.setEnabled(true);
    walkTo(rig, Gear::G3);
    ASSERT_EQ(rig.corrections(), 0);
    rig.game.dropNext(1);
    rig.lever(Gear::G4);
    const std::int64_t moved = rig.time.now();
    rig.time.advance(kSettleMs - 1);
    EXPECT_EQ(rig.corrections(), 0);  // not before the settle time
    EXPECT_EQ(rig.sync.status().state, State::inStep);  // it does not know yet
    rig.time.advance(2000);
    ASSERT_EQ(rig.corrections(), 1);
    EXPECT_TRUE(lastShift(rig).correction);
    EXPECT_EQ(lastShift(rig).direction, +1);
    EXPECT_GE(lastShift(rig).at - moved, kSettleMs);
    EXPECT_LE(lastShift(rig).at - moved, kSettleMs + 16);  // one packet's delay at most
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G4));
    EXPECT_EQ(rig.sync.status().state, State::inStep);
    EXPECT_EQ(rig.sync.status().game, GameGear(Gear::G4));
    EXPECT_EQ(rig.sync.status().corrections, 1);
}

// One confirmed shift at a time, at the game's pace: a game that shows its new gear when its shift
// has ended gets the next correction with the packet that shows it; one that shows it when the
// shift begins (and ignores keys until it ends) loses one such quick correction, which counts as
// no refusal, and then gets its corrections at settled times.
TEST(GameSync, ARestartIsCorrectedOneConfirmedShiftAtATime) {
    using Report = VirtualGame::Report;
    for (Report report : {Report::atEnd, Report::neutralWhileShifting, Report::atStart}) {
        SCOPED_TRACE(static_cast<int>(report));
        VirtualGame::Options o;
        o.report = report;
        SyncRig rig(o);
        rig.sync.setEnabled(true);
        walkTo(rig, Gear::G4);
        const std::size_t before = rig.shifts.size();
        rig.game.restart();
        rig.time.advance(kStaleMs);
        EXPECT_EQ(rig.sync.status().state, State::inStep);  // not yet settled
        rig.time.advance(6000);
        EXPECT_EQ(rig.game.place(), placeOf(Gear::G4));
        EXPECT_EQ(rig.sync.status().state, State::inStep);
        EXPECT_EQ(rig.sync.status().refusals, 0);
        const std::size_t lost = report == Report::atStart ? 1 : 0;
        ASSERT_EQ(rig.shifts.size() - before, 4u + lost);  // N → 1 → 2 → 3 → 4
        EXPECT_EQ(rig.game.ignoredBusy, static_cast<int>(lost));
        for (std::size_t i = before; i < rig.shifts.size(); ++i) {
            EXPECT_TRUE(rig.shifts[i].correction);
            EXPECT_EQ(rig.shifts[i].direction, +1);
            if (i == before) continue;
            // The game took the one before (its gear changed in between) …
            const auto prev = rig.shifts[i - 1].at, at = rig.shifts[i].at;
            std::int64_t changed = -1;
            for (const auto& c : rig.game.changes)
                if (c.at > prev && c.at <= at && c.place != kPlaceN + (report == Report::neutralWhileShifting ? 0 : -1))
                    changed = c.at;
            if (report != Report::atStart) {
                ASSERT_GE(changed, 0) << "correction " << i - before;
                // … and this one went out with the packet that showed it.
                EXPECT_LE(at - changed, o.packetMs) << "correction " << i - before;
            } else if (i > before + 1) {
                EXPECT_GE(at - prev, kSettleMs) << "correction " << i - before;
            }
        }
    }
}

TEST(GameSync, ARefusedGearIsShownAndForgottenWhenTheLeverMoves) {
    VirtualGame::Options five;
    five.top = 5;
    SyncRig rig(five);
    rig.sync.setEnabled(true);
    walkTo(rig, Gear::G5);
    const std::size_t before = rig.shifts.size();
    rig.lever(Gear::G6);  // the lever's own up shift: the game has no 6th
    rig.time.advance(10000);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G5));
    EXPECT_EQ(rig.corrections(), kMaxTries);
    EXPECT_EQ(rig.shifts.size() - before, 1u + kMaxTries);
    EXPECT_EQ(rig.sync.status().state, State::refused);
    EXPECT_EQ(rig.sync.status().refusals, 1);
    EXPECT_EQ(rig.sync.status().lever, GameGear(Gear::G6));
    EXPECT_EQ(rig.sync.status().game, GameGear(Gear::G5));

    // Back to 5: the game is there already, the lever's down shift is not sent.
    rig.lever(Gear::G5);
    rig.time.advance(3000);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G5));
    EXPECT_EQ(rig.shifts.size() - before, 1u + kMaxTries);
    EXPECT_EQ(rig.sync.status().state, State::inStep);

    // And up again: the refusal was only a hint, the lever's shift goes out and is tried anew.
    rig.lever(Gear::G6);
    EXPECT_EQ(rig.shifts.size() - before, 2u + kMaxTries);
    EXPECT_FALSE(rig.shifts.back().correction);
    rig.time.advance(10000);
    EXPECT_EQ(rig.sync.status().state, State::refused);
    EXPECT_EQ(rig.sync.status().refusals, 2);
    rig.lever(Gear::G5);
    rig.lever(Gear::G4);  // a real down shift: it goes out
    rig.time.advance(2000);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G4));
    EXPECT_EQ(rig.sync.status().state, State::inStep);
}

// Keys lost for a moment while the packets flow (the game's window lost the focus, a loading
// screen): the lever's shift and every correction of it vanish, so the loop gives the gear up.
// That must hold back none of the lever's later shifts: each reaches the game, and game and
// lever end in the same gear.
TEST(GameSync, KeysLostForAMomentHoldBackNoLaterLeverShift) {
    struct Row {
        const char* name;
        Gear from;
        int lost;          // keys lost from the lever's next up shift on
        Gear lostTo;       // the lever's gear while they are lost
        std::vector<Gear> later;
    };
    const Row rows[] = {
        {"3 to 4, then 5 and 6", Gear::G3, 1 + kMaxTries, Gear::G4, {Gear::G5, Gear::G6}},
        {"2 to 3, then 4, 5, 6", Gear::G2, 1 + kMaxTries, Gear::G3, {Gear::G4, Gear::G5, Gear::G6}},
        {"4 to 5, then 6, back to 3", Gear::G4, 1 + kMaxTries, Gear::G5, {Gear::G6, Gear::G5, Gear::G4, Gear::G3}},
        {"deaf for longer", Gear::G3, 3 + kMaxTries, Gear::G4, {Gear::G5, Gear::G6}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SyncRig rig({});
        rig.sync.setEnabled(true);
        walkTo(rig, r.from);
        rig.game.dropNext(r.lost);
        rig.lever(r.lostTo);
        rig.time.advance(10000);  // the loop tried and gave up while the game stayed deaf
        ASSERT_EQ(rig.game.place(), placeOf(r.from));
        for (Gear g : r.later) {
            const std::size_t before = rig.shifts.size();
            rig.lever(g);
            ASSERT_EQ(rig.shifts.size(), before + 1) << "lever to " << placeOf(g);
            EXPECT_FALSE(rig.shifts.back().correction);
            rig.time.advance(600);
        }
        rig.time.advance(5000);
        EXPECT_EQ(rig.game.place(), placeOf(rig.leverGear()));
        EXPECT_EQ(rig.sync.status().state, State::inStep);
    }
}

TEST(GameSync, PacketsThatStopOpenTheLoopAtOnceAndReturnCloseIt) {
    SyncRig rig({});
    rig.sync.setEnabled(true);
    walkTo(rig, Gear::G3);
    std::vector<State> states;
    rig.sync.setObserver([&](const GameSyncStatus& s) { states.push_back(s.state); });
    rig.game.pause(true);
    rig.time.advance(kStaleMs + 16);
    EXPECT_EQ(rig.sync.status().state, State::noGameGear);
    const std::size_t before = rig.shifts.size();
    rig.lever(Gear::G4);  // open loop: the shift goes out, the paused game ignores it
    rig.time.advance(600);
    rig.lever(Gear::G5);
    rig.time.advance(5000);
    EXPECT_EQ(rig.shifts.size() - before, 2u);
    EXPECT_EQ(rig.corrections(), 0);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G3));
    rig.game.pause(false);
    rig.time.advance(5000);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G5));
    EXPECT_EQ(rig.corrections(), 2);
    EXPECT_EQ(rig.sync.status().state, State::inStep);
    const std::vector<State> expected{State::noGameGear, State::correcting, State::inStep};
    std::vector<State> changes;
    for (State s : states)
        if (changes.empty() || changes.back() != s) changes.push_back(s);
    EXPECT_EQ(changes, expected);
}

// The silence is counted on a timer that keeps its phase: a game sending at 10 Hz (F1's slowest
// setting) keeps the loop closed; silence opens it no sooner than 5/6 of kStaleMs and no later
// than kStaleMs after the last packet, whatever the phase of the count.
TEST(GameSync, TheLoopOpensWithinTheStaleTimeOfTheLastPacket) {
    for (int packetMs : {16, 50, 100}) {
        for (int phase : {0, 7, 23, 49}) {
            VirtualGame::Options o;
            o.packetMs = packetMs;
            SyncRig rig(o);
            rig.time.advance(phase);
            rig.sync.setEnabled(true);
            walkTo(rig, Gear::G2);
            rig.time.advance(3000);
            ASSERT_EQ(rig.sync.status().state, State::inStep) << packetMs << " ms packets";
            rig.game.pause(true);
            const std::int64_t paused = rig.time.now();
            while (rig.sync.status().state != State::noGameGear && rig.time.now() - paused < 1000) rig.time.advance(1);
            const std::int64_t silence = rig.time.now() - paused;  // from the pause, at most one interval after the last packet
            EXPECT_LE(silence, kStaleMs) << packetMs << " ms packets, phase " << phase;
            EXPECT_GT(silence + packetMs, kStaleMs * 5 / 6) << packetMs << " ms packets, phase " << phase;
        }
    }
}

TEST(GameSync, NoCorrectionWhileTheLeverMoves) {
    VirtualGame::Options slow;
    slow.shiftMs = 300;  // the quick moves below lose shifts at this game
    SyncRig rig(slow);
    rig.sync.setEnabled(true);
    walkTo(rig, Gear::G3);
    const std::size_t before = rig.shifts.size();
    const Gear path[] = {Gear::G4, Gear::G5, Gear::G4, Gear::G3, Gear::G4, Gear::G5, Gear::G6, Gear::G5};
    for (int round = 0; round < 6; ++round)
        for (Gear g : path) {
            rig.lever(g);
            rig.time.advance(150);
        }
    const std::int64_t lastMove = rig.leverMoves.back();
    rig.time.advance(5000);
    EXPECT_GT(rig.game.ignoredBusy, 0);  // the game did lose shifts
    EXPECT_GT(rig.corrections(), 0);     // and the loop made up for them
    for (std::size_t i = before; i < rig.shifts.size(); ++i)
        if (rig.shifts[i].correction) {
            EXPECT_GE(rig.shifts[i].at - lastMove, kSettleMs) << "shift " << i;
        }
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G5));
    EXPECT_EQ(rig.sync.status().state, State::inStep);
}

// Corrections sent within kOwnShiftWindowMs of `from`.
int correctionsWithin(const SyncRig& rig, std::int64_t from) {
    int n = 0;
    for (const auto& s : rig.shifts) n += s.correction && s.at >= from && s.at < from + kOwnShiftWindowMs;
    return n;
}

// A game that shifts by itself (an automatic gearbox): the loop stops fighting it within a few
// corrections, says so, and takes up again when the lever moves; a restart is still made good.
TEST(GameSync, AGameThatShiftsByItselfIsLeftAloneUntilTheLeverMoves) {
    for (int everyMs : {1000, 2500, 450}) {
        SCOPED_TRACE(everyMs);
        VirtualGame::Options o;
        o.autoShiftMs = everyMs;
        SyncRig rig(o);
        rig.sync.setEnabled(true);
        walkTo(rig, Gear::G4);
        const int sentBefore = rig.corrections();
        const std::size_t changesBefore = rig.game.changes.size();
        rig.game.setAutomatic(true);
        rig.time.advance(30000);
        ASSERT_GT(rig.game.ownShifts, 10);
        std::int64_t firstOwn = -1;
        for (std::size_t i = changesBefore; i < rig.game.changes.size() && firstOwn < 0; ++i)
            firstOwn = rig.game.changes[i].at;
        EXPECT_LE(correctionsWithin(rig, firstOwn), kMaxOwnShiftCorrections);
        EXPECT_LE(rig.corrections() - sentBefore, kMaxOwnShiftCorrections);  // and none after it
        EXPECT_EQ(rig.sync.status().state, State::selfShifting);

        // The lever moves: its shift goes out, the loop takes up again and is bounded again.
        rig.game.setAutomatic(false);
        const std::size_t before = rig.shifts.size();
        rig.lever(rig.game.place() > placeOf(Gear::G4) ? Gear::G5 : Gear::G3);
        const Gear lever = rig.leverGear();
        rig.time.advance(5000);
        EXPECT_EQ(rig.game.place(), placeOf(lever));
        EXPECT_EQ(rig.sync.status().state, State::inStep);
        EXPECT_LT(rig.shifts.size() - before, 6u);

        // Back on, then a restart into N: made good, all the way to the lever's gear.
        rig.game.setAutomatic(true);
        rig.time.advance(20000);
        EXPECT_EQ(rig.sync.status().state, State::selfShifting);
        rig.game.setAutomatic(false);
        rig.game.restart();
        rig.time.advance(8000);
        EXPECT_EQ(rig.game.place(), placeOf(lever));
        EXPECT_EQ(rig.sync.status().state, State::inStep);
    }
}

// The player also uses the game's paddles between lever moves: a paddle shift or two are taken
// back, then the loop leaves the game alone; the lever's next move brings both together again.
TEST(GameSync, PaddlesBetweenLeverMovesAreNotFoughtForLong) {
    SyncRig rig({});
    rig.sync.setEnabled(true);
    walkTo(rig, Gear::G3);
    const int sentBefore = rig.corrections();
    const std::int64_t firstPaddle = rig.time.now();
    for (int i = 0; i < 6; ++i) {  // up with the paddle every 1.5 s, as far as the game goes
        rig.game.force(std::min(rig.game.place() + 1, placeOf(Gear::G6)));
        rig.time.advance(1500);
    }
    EXPECT_LE(correctionsWithin(rig, firstPaddle), kMaxOwnShiftCorrections);
    EXPECT_LE(rig.corrections() - sentBefore, kMaxOwnShiftCorrections);
    EXPECT_EQ(rig.sync.status().state, State::selfShifting);
    EXPECT_GT(rig.game.place(), placeOf(Gear::G3));  // the paddles' gear stands

    // The lever to 4: game and lever in the same gear soon after.
    rig.lever(Gear::G4);
    rig.time.advance(5000);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G4));
    EXPECT_EQ(rig.sync.status().state, State::inStep);
    // A paddle down, and the lever's next shift: every lever shift from here on reaches the game.
    rig.game.force(placeOf(Gear::G3));
    rig.time.advance(3000);
    rig.lever(Gear::G5);
    rig.time.advance(5000);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G5));
}

TEST(GameSync, InStepEveryLeverShiftPassesAsWithoutTheLoop) {
    std::mt19937 random(7);
    std::vector<Gear> moves;
    Gear g = Gear::N;
    for (int i = 0; i < 300; ++i) {
        const int p = placeOf(g) + (random() % 2 ? 1 : -1);
        if (p < 0 || p > 7) continue;
        g = static_cast<Gear>(p);
        moves.push_back(g);
    }
    std::vector<std::pair<std::int64_t, int>> sent[2];
    for (int on = 0; on < 2; ++on) {
        SyncRig rig({});
        rig.sync.setEnabled(on == 1);
        for (Gear m : moves) {
            rig.lever(m);
            rig.time.advance(250);  // the game's 200 ms shift has ended: nothing is lost
        }
        rig.time.advance(2000);
        for (const auto& s : rig.shifts) sent[on].push_back({s.at, s.direction});
        EXPECT_EQ(rig.corrections(), 0);
        EXPECT_EQ(rig.game.place(), placeOf(rig.leverGear()));
    }
    EXPECT_EQ(sent[0], sent[1]);
}

TEST(GameSync, GearsAboveSixAreBroughtDown) {
    VirtualGame::Options eight;
    eight.top = 8;
    SyncRig rig(eight);
    rig.sync.setEnabled(true);
    walkTo(rig, Gear::G6);
    rig.game.force(placeOf(Gear::G6) + 2);  // 8th
    rig.time.advance(50);
    EXPECT_EQ(rig.sync.status().game->text(), "8");
    rig.time.advance(4000);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G6));
    EXPECT_EQ(rig.corrections(), 2);
}

TEST(GameSync, TheLeverInNeutralLeavesTheGameInItsGear) {
    SyncRig rig({});
    rig.sync.setEnabled(true);
    walkTo(rig, Gear::G3);
    rig.lever(Gear::N);  // registered after resting in neutral: no shift (3 and N are no neighbours)
    rig.time.advance(5000);
    EXPECT_EQ(rig.corrections(), 0);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G3));
    EXPECT_EQ(rig.sync.status().state, State::holding);
    rig.lever(Gear::G5);  // from the game's 3rd: two steps, not five from N
    rig.time.advance(4000);
    EXPECT_EQ(rig.corrections(), 2);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G5));
    EXPECT_EQ(rig.sync.status().state, State::inStep);
    // N, then 1st: the gear model's up shift from N would take the held 5th to 6th; it is dropped.
    rig.lever(Gear::N);
    rig.time.advance(3000);
    const std::size_t before = rig.shifts.size();
    rig.lever(Gear::G1);
    EXPECT_EQ(rig.shifts.size(), before);
    rig.time.advance(6000);
    EXPECT_EQ(rig.game.place(), placeOf(Gear::G1));
    for (std::size_t i = before; i < rig.shifts.size(); ++i) {
        EXPECT_TRUE(rig.shifts[i].correction);
        EXPECT_EQ(rig.shifts[i].direction, -1);
    }
}

TEST(GameSync, SwitchedOffMidCorrectionSendsNothingMore) {
    SyncRig rig({});
    rig.sync.setEnabled(true);
    walkTo(rig, Gear::G4);
    rig.game.restart();
    rig.time.advance(kSettleMs + 100);  // the first correction went out
    const int sent = rig.corrections();
    ASSERT_EQ(sent, 1);
    rig.sync.setEnabled(false);
    EXPECT_EQ(rig.sync.status().state, State::off);
    rig.time.advance(5000);
    EXPECT_EQ(rig.corrections(), sent);
}

// The drive table: each format, a six- and a five-gear car; 200 random lever moves with quick
// runs, restarts and pauses. Open loop ends out of step (printed); closed loop is in step after
// every move the lever rested on.
struct Case {
    const char* name;
    telemetry::Format format;
    int top;
    int packetMs;
    VirtualGame::Report report;
};

class RandomDrive : public ::testing::TestWithParam<Case> {};

struct DriveResult {
    int settledMoves = 0;
    int outOfStep = 0;
    int worst = 0;
    int corrections = 0;
};

DriveResult drive(const Case& c, bool loop) {
    VirtualGame::Options o;
    o.top = c.top;
    o.packetMs = c.packetMs;
    o.report = c.report;
    o.shiftMs = 250;
    SyncRig rig(o, c.format);
    rig.sync.setEnabled(loop);
    std::mt19937 random(2024);
    DriveResult r;
    Gear g = Gear::N;
    for (int move = 0; move < 200; ++move) {
        const int step = random() % 2 ? 1 : -1;
        const int p = std::clamp(placeOf(g) + step, 0, 7);
        g = static_cast<Gear>(p);
        rig.lever(g);
        if (move % 37 == 36) rig.game.restart();
        const bool paused = move % 53 >= 45 && move % 53 < 52;  // the lever moves on in the pause
        rig.game.pause(paused);
        const bool rest = move % 5 == 4;  // quick runs of moves, then a rest
        rig.time.advance(rest ? 6000 : 120 + random() % 200);
        if (!rest || paused) continue;  // a rest in a pause is no settled move
        if (rig.leverGear() == Gear::N) continue;  // no goal: the game keeps its gear
        ++r.settledMoves;
        const int off = std::abs(rig.game.place() - rig.expectedPlace(c.top));
        r.outOfStep += off != 0;
        r.worst = std::max(r.worst, off);
    }
    r.corrections = rig.corrections();
    EXPECT_GT(rig.packets.gears, 0u);
    EXPECT_EQ(rig.packets.ignoredTotal(), 0u);
    return r;
}

TEST_P(RandomDrive, ClosedLoopIsInStepAfterEverySettledMove) {
    const Case c = GetParam();
    const DriveResult open = drive(c, false);
    const DriveResult closed = drive(c, true);
    std::printf("%-22s open loop: %d of %d rests out of step, by up to %d gears; closed loop: %d, "
                "%d corrections\n",
                c.name, open.outOfStep, open.settledMoves, open.worst, closed.outOfStep, closed.corrections);
    RecordProperty("open_out_of_step", open.outOfStep);
    RecordProperty("open_worst", open.worst);
    RecordProperty("closed_corrections", closed.corrections);
    EXPECT_GT(open.outOfStep, 0);  // the script does lose shifts
    EXPECT_EQ(closed.outOfStep, 0);
    EXPECT_GT(closed.settledMoves, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RandomDrive,
    ::testing::Values(Case{"OutGauge_6", telemetry::Format::outGauge, 6, 16, VirtualGame::Report::atEnd},
                      Case{"OutGauge_5", telemetry::Format::outGauge, 5, 10, VirtualGame::Report::atStart},
                      Case{"Forza_6", telemetry::Format::forza, 6, 16, VirtualGame::Report::neutralWhileShifting},
                      Case{"Forza_8", telemetry::Format::forza, 8, 16, VirtualGame::Report::atEnd},
                      Case{"F1_8_20Hz", telemetry::Format::f1, 8, 50, VirtualGame::Report::atEnd},
                      Case{"F1_5_60Hz", telemetry::Format::f1, 5, 16, VirtualGame::Report::atStart}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvanta
