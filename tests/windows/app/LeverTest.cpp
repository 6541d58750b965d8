// Korvanta's main window on Windows with the lever of a virtual SDL joystick (LeverRig.h). Run by
// scripts/test.d/55-windows-app beside the test game of tests/windows/game.
//
// Once another window has taken the keyboard focus from the main window (the test game, by a
// click), it moves the lever N → 1 → 2 → 3 → 2, 1 s in each gear, going from gear to gear
// without passing neutral, then ends with status 0. It prints each move and each gear the
// window then shows; status 1 when the window does not show the gear the lever is in, or when
// the focus has not changed within 60 s.
#include "tests/windows/app/LeverRig.h"

int main(int argc, char* argv[]) {
    SDL_SetMainReady();
    QApplication app(argc, argv);
    LeverRig rig("lever");
    if (!rig.ok()) return 2;
    rig.walk({{9, "1"}, {10, "2"}, {11, "3"}, {10, "2"}}, 1000, [] { QApplication::quit(); });
    QApplication::exec();
    return rig.status();
}
