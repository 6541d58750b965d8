// A follower timer riding on its lead's ticks, on virtual time.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/SharedTick.h"
#include "tests/support/VirtualTime.h"

namespace korvanta {
namespace {

struct Rig {
    test::VirtualTime time;
    LeadAndFollower timers = shareTick(time.createTimer(10, true), 2, true);
    std::string log;  // "L<time> " per lead tick, "F<time> " per follower tick

    Rig() {
        timers.lead->setOnTimer([this] { log += "L" + std::to_string(time.now()) + " "; });
        timers.follower->setOnTimer([this] { log += "F" + std::to_string(time.now()) + " "; });
    }
};

TEST(SharedTick, FollowsEverySecondLeadTickRightAfterIt) {
    Rig rig;
    EXPECT_EQ(rig.timers.follower->interval(), 20);
    rig.time.advance(50);
    EXPECT_EQ(rig.log, "L10 L20 F20 L30 L40 F40 L50 ");
    rig.log.clear();
    rig.timers.follower->setEnabled(false);
    rig.time.advance(20);
    EXPECT_EQ(rig.log, "L60 L70 ");
    rig.log.clear();
    rig.timers.follower->setEnabled(true);
    rig.timers.lead->setEnabled(false);  // no lead, no beat
    rig.time.advance(50);
    EXPECT_EQ(rig.log, "");
}

// Enabling a disabled follower starts a full period; enabling an enabled one keeps its phase.
TEST(SharedTick, EnablingStartsAFullPeriod) {
    struct Row {
        const char* when;
        bool fromLeadTick;
        const char* log;
    };
    for (const Row& row : {Row{"from the lead's tick at 30", true, "L40 L50 F50 L60 L70 F70 "},
                           Row{"between two lead ticks, at 35", false, "L40 L50 L60 F60 L70 "}}) {
        Rig rig;
        rig.timers.follower->setEnabled(false);
        rig.time.advance(row.fromLeadTick ? 25 : 35);
        if (row.fromLeadTick) {
            rig.timers.lead->setOnTimer([&] {
                rig.timers.follower->setEnabled(true);
                rig.timers.follower->setEnabled(true);
            });
            rig.time.advance(5);
            rig.timers.lead->setOnTimer([&] { rig.log += "L" + std::to_string(rig.time.now()) + " "; });
        } else {
            rig.timers.follower->setEnabled(true);
        }
        rig.log.clear();
        rig.time.advance(70 - rig.time.now());
        EXPECT_EQ(rig.log, row.log) << row.when;
    }
}

// A lead handler that fails does not cost the follower its tick; the failure still reaches the
// toolkit's handler.
TEST(SharedTick, AFailingLeadTickStillLetsTheFollowerTick) {
    Rig rig;
    rig.timers.lead->setOnTimer([] { throw std::runtime_error("COM"); });
    EXPECT_THROW(rig.time.advance(10), std::runtime_error);
    EXPECT_THROW(rig.time.advance(10), std::runtime_error);
    EXPECT_EQ(rig.log, "F20 ");
}

}  // namespace
}  // namespace korvanta
