// The timer rules every timer of the program keeps, on the virtual scheduler the tests rely on.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/VirtualTime.h"

namespace korvanta {
namespace {

struct Log {
    std::string text;
    test::VirtualTime* time;
    void add(const char* name) { text += name + std::string("@") + std::to_string(time->now()) + " "; }
};

TEST(VirtualTime, EnablingAnEnabledTimerKeepsItsPhase) {
    test::VirtualTime time;
    Log log{{}, &time};
    auto t = time.createTimer(100, true);
    t->setOnTimer([&] { log.add("t"); });
    time.advance(50);
    t->setEnabled(true);  // no restart
    time.advance(60);
    t->setEnabled(false);
    time.advance(10);     // at 120
    t->setEnabled(true);  // a full period from now
    time.advance(200);
    EXPECT_EQ(log.text, "t@100 t@220 t@320 ");
}

TEST(VirtualTime, EqualDueTimesFireInCreationOrderOneAtATime) {
    test::VirtualTime time;
    Log log{{}, &time};
    auto a = time.createTimer(20, true);
    auto b = time.createTimer(10, true);
    a->setOnTimer([&] { log.add("a"); });
    b->setOnTimer([&] { log.add("b"); });
    time.advance(40);
    EXPECT_EQ(log.text, "b@10 a@20 b@20 b@30 a@40 b@40 ");
}

TEST(VirtualTime, TicksMissedDuringAHandlersSleepFireOnceAfterwards) {
    test::VirtualTime time;
    Log log{{}, &time};
    auto slow = time.createTimer(1000, true);
    auto poll = time.createTimer(10, true);
    slow->setOnTimer([&] { log.add("slow"); time.Sleep(100); });
    poll->setOnTimer([&] { log.add("p"); });
    time.advance(1025);
    EXPECT_EQ(log.text.substr(log.text.find("slow")), "slow@1000 p@1100 ");
    log.text.clear();
    time.advance(20);  // the phase starts again from the late tick
    EXPECT_EQ(log.text, "p@1110 p@1120 ");
}

TEST(VirtualTime, TheTickCountWrapsLikeAnUnsignedMillisecondCounter) {
    test::VirtualTime time;
    time.setTickStart(0xFFFFFFF0u);
    time.Sleep(0x20);
    EXPECT_EQ(time.GetTickCount(), 0x10u);
}

}  // namespace
}  // namespace korvanta
