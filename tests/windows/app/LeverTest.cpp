// Korvanta's main window on Windows with the lever of a virtual SDL joystick: the same TForm1,
// SDL joystick read, user32 and kernel32 backends and window timers as Korvanta.exe, with the
// wheel replaced by SDL's virtual joystick (15 buttons) at index 0. Run by
// scripts/test.d/55-windows-app beside the test game of tests/windows/game.
//
// Once another window has taken the keyboard focus from the main window (the test game, by a
// click), it moves the lever N → 1 → 2 → 3 → 2, 1 s in each gear, going from gear to gear
// without passing neutral, then ends with status 0. It prints each move and each gear the
// window then shows; status 1 when the window does not show the gear the lever is in, or when
// the focus has not changed within 60 s.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/qt/QtTimer.h"
#include "platform/sdl/SdlJoystick.h"
#include "platform/windows/Win32.h"
#include "ui/ErrorBox.h"
#include "platform/qt/DeviceEvents.h"
#include "ui/Unit1.h"

namespace {

struct Move {
    int button;  // 1-based; 0 for neutral
    const char* gear;
};
const std::vector<Move> kMoves = {{9, "1"}, {10, "2"}, {11, "3"}, {10, "2"}};
constexpr int kHoldMs = 1000;

}  // namespace

int main(int argc, char* argv[]) {
    SDL_SetMainReady();
    QApplication app(argc, argv);
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        std::printf("lever: SDL joystick subsystem: %s\n", SDL_GetError());
        return 2;
    }
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 0, 15, 0);
    SDL_Joystick* lever = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (index != 0 || !lever) {
        std::printf("lever: virtual joystick at index %d: %s\n", index, SDL_GetError());
        return 2;
    }

    korvanta::platform::Clock& clock = korvanta::platform::systemClock();
    const auto input = korvanta::platform::createWin32Input();
    const auto comm = korvanta::platform::createWin32Comm();
    korvanta::platform::QtTimerFactory timers(korvanta::ui::showErrorLater);
    korvanta::Engine engine({*input, *comm, clock, timers, korvanta::ui::showErrorLater,
                             korvanta::platform::deviceEventWatch()},
                            std::make_unique<korvanta::platform::SdlJoystick>());
    TForm1 window(engine, korvanta::ui::showErrorLater);
    window.show();
    window.activateWindow();
    std::printf("lever: window up, waiting for another window to take the focus\n");
    std::fflush(stdout);

    int status = 0;
    std::size_t next = 0;
    bool hadFocus = false;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (!hadFocus) {
            hadFocus = window.isActiveWindow();
            return;
        }
        if (next == 0 && window.isActiveWindow()) return;
        if (next > 0) {
            const QString shown = window.akt_Gang->text();
            std::printf("lever: shows %s (lever in %s)\n", qPrintable(shown), kMoves[next - 1].gear);
            if (shown != QLatin1String(kMoves[next - 1].gear)) status = 1;
        }
        if (next == kMoves.size()) {
            QApplication::quit();
            return;
        }
        // From gear to gear in one poll: the old button is let go as the new one is held.
        if (next > 0) SDL_JoystickSetVirtualButton(lever, kMoves[next - 1].button - 1, 0);
        SDL_JoystickSetVirtualButton(lever, kMoves[next].button - 1, 1);
        std::printf("lever: button %d, gear %s\n", kMoves[next].button, kMoves[next].gear);
        std::fflush(stdout);
        ++next;
        step.setInterval(kHoldMs);
    });
    step.start(50);
    // Bounded: a focus that never comes or goes ends the run as a failure.
    QTimer::singleShot(60000, [&] {
        std::printf("lever: no focus change within 60 s (moved %zu of %zu)\n", next, kMoves.size());
        status = 1;
        QApplication::quit();
    });
    QApplication::exec();
    SDL_JoystickClose(lever);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return status;
}
