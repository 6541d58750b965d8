// Where one shift's key events begin and end, as the input backend is told: every key event and
// message of a shift lies inside one bracket, the bracket closes when a step throws, and a shift
// that the port text stops sends no bracket at all.
#include <gtest/gtest.h>

#include <stdexcept>

#include "output/ConvertError.h"
#include "output/ShiftActions.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"

namespace korvanta {
namespace {

using Bracket = test::RecordingInput::Bracket;

struct ShiftBracketTest : ::testing::Test {
    test::VirtualTime time;
    test::RecordingInput input{time};
    test::ScriptedComm comm;
    DefaultEmulationSettings settings;
    ShiftActions actions{settings, input, comm, time, 0x1234};
};

TEST_F(ShiftBracketTest, EachShiftIsOneBracketAroundAllItsCalls) {
    actions.hoch_action();
    const std::size_t first = input.calls().size();
    actions.runter_action();
    ASSERT_GT(first, 0u);
    EXPECT_EQ(input.brackets, (std::vector<Bracket>{{true, 0}, {false, first},  //
                                                    {true, first}, {false, input.calls().size()}}));
}

TEST_F(ShiftBracketTest, ClosesWhenTheKeyMessageThrows) {
    input.onMessage = [](const test::InputCall&) -> std::intptr_t { throw std::runtime_error("handler"); };
    EXPECT_THROW(actions.hoch_action(), std::runtime_error);
    ASSERT_EQ(input.brackets.size(), 2u);
    EXPECT_TRUE(input.brackets[0].begin);
    EXPECT_FALSE(input.brackets[1].begin);
}

TEST_F(ShiftBracketTest, APortTextThatIsNoNumberOpensNoBracket) {
    settings.arduino = true;
    settings.comPort = "";
    EXPECT_THROW(actions.hoch_action(), ConvertError);
    EXPECT_TRUE(input.brackets.empty());
    EXPECT_TRUE(input.calls().empty());
}

}  // namespace
}  // namespace korvanta
