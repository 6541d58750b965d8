#pragma once
// Korvanta's own command-line options, read before Qt starts, so that they need no display.
// Qt's own options (-platform, -style, -display, …) are left to Qt.
#include <string>

namespace korvanta::ui {

struct CommandLine {
    enum class Action { run, help, version, listWheels, installDesktopEntry, removeDesktopEntry, unknown };
    Action action = Action::run;
    std::string unknown;  // the first argument neither Korvanta nor Qt takes
};

CommandLine readCommandLine(int argc, const char* const argv[]);

// The German texts of --help and --version, each ending in a line break.
std::string helpText();
std::string versionText();

}  // namespace korvanta::ui
