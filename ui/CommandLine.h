#pragma once
// Korvanta's own command-line options, read before Qt starts, so that they need no display.
// Qt's own options (-platform, -style, -display, …) are left to Qt; one that needs a value and
// has none is refused here, before Qt would start the window without it. "--" ends the options:
// what follows it is an argument, and Korvanta takes none, so any is refused.
#include <string>

namespace korvanta::ui {

struct CommandLine {
    enum class Action { run, help, version, listWheels, installDesktopEntry, removeDesktopEntry, refused };
    Action action = Action::run;
    std::string problem;  // refused: why, in German, without the program's name
    int qtArgc = 0;       // how many of argv go to Qt: all before "--"
};

CommandLine readCommandLine(int argc, const char* const argv[]);

// The German texts of --help and --version, each ending in a line break.
std::string helpText();
std::string versionText();

}  // namespace korvanta::ui
