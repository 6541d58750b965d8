// What the command line decides, and how much of it reaches Qt: the program itself
// (command_line_test.sh) shows the texts and the exit status, but not what Qt is handed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/CommandLine.h"

namespace korvanta::ui {
namespace {

using A = CommandLine::Action;

struct Case {
    std::vector<const char*> args;  // after the program's name
    A action;
    std::string problem;
    int qtArgc;  // counting the program's name
};

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, ActionProblemAndWhatQtReads) {
    const Case& c = GetParam();
    std::vector<const char*> argv{"korvanta"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = readCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.problem, c.problem);
    if (line.action != A::refused) EXPECT_EQ(line.qtArgc, c.qtArgc);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineCases,
    ::testing::Values(
        Case{{}, A::run, "", 1},
        Case{{"--autostart"}, A::run, "", 2},
        Case{{"-platform", "offscreen", "--autostart"}, A::run, "", 4},
        // Qt reads nothing from "--" on: not the separator, and no option after it.
        Case{{"-platform", "offscreen", "--"}, A::run, "", 3},
        Case{{"--"}, A::run, "", 1},
        Case{{"--version", "--"}, A::version, "", 2},
        Case{{"-style", "--"}, A::run, "", 3},  // "--" as the style's value, as Qt reads it
        Case{{"-platform=offscreen", "--list-wheels"}, A::listWheels, "", 3},
        Case{{"-platform"}, A::refused, "Option „-platform“ braucht einen Wert", 0},
        Case{{"--autostart", "-display"}, A::refused, "Option „-display“ braucht einen Wert", 0},
        Case{{"--", "--version"}, A::refused, "unerwartetes Argument „--version“", 0},
        Case{{"--", "--"}, A::refused, "unerwartetes Argument „--“", 0},
        Case{{"spiel.exe"}, A::refused, "unerwartetes Argument „spiel.exe“", 0},
        Case{{"--autostart=ja"}, A::refused, "unbekannte Option „--autostart=ja“", 0}));

}  // namespace
}  // namespace korvanta::ui
