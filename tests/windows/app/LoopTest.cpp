// Korvanta's main window on Windows with the game's telemetry and a virtual SDL lever: the same
// TForm1, Engine with its game-sync loop, SDL joystick read, user32 and kernel32 backends, Winsock
// listener (UdpTelemetry) and window "Spiel-Rückmeldung" (GameWindow) as Korvanta.exe, the choice of
// format and port read from the player's stored choices (the registry) as at Korvanta's start.
// The wheel is SDL's virtual joystick (15 buttons) at index 0. Run by scripts/test.d/56-wine-telemetry
// beside the test game of tests/windows/game with its gearbox on.
//
//   korvanta_loop_test.exe HOLD_SECONDS
//
// Once another window has taken the keyboard focus from the main window (the test game, by a
// click), it moves the lever N → 1 → 2 → 3, 1 s in each gear, prints "loop: holding 3" and keeps
// the lever in 3 for HOLD_SECONDS, printing every change of what the main window shows of the
// game (the game's gear, the line under the gate) and of the loop's corrections, each with the
// milliseconds since the hold began. Then it prints the listener's counts and ends: status 1 when
// the window did not show the lever's gear, or the focus did not change within 60 s.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "platform/Clock.h"
#include "platform/qt/DeviceEvents.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/UdpTelemetry.h"
#include "platform/sdl/SdlJoystick.h"
#include "platform/windows/Win32.h"
#include "ui/ChoiceStore.h"
#include "ui/ErrorBox.h"
#include "ui/PlayerChoices.h"
#include "ui/Unit1.h"
#include "ui/GameWindow.h"

namespace {

struct Move {
    int button;  // 1-based
    const char* gear;
};
const std::vector<Move> kMoves = {{9, "1"}, {10, "2"}, {11, "3"}};
constexpr int kMoveMs = 1000;

}  // namespace

int main(int argc, char* argv[]) {
    SDL_SetMainReady();
    QApplication app(argc, argv);
    const int holdSeconds = argc == 2 ? std::atoi(argv[1]) : 0;
    if (holdSeconds < 1 || holdSeconds > 300) {
        std::printf("usage: korvanta_loop_test.exe HOLD_SECONDS (1 … 300)\n");
        return 2;
    }
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        std::printf("loop: SDL joystick subsystem: %s\n", SDL_GetError());
        return 2;
    }
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 0, 15, 0);
    SDL_Joystick* lever = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (index != 0 || !lever) {
        std::printf("loop: virtual joystick at index %d: %s\n", index, SDL_GetError());
        return 2;
    }

    korvanta::platform::Clock& clock = korvanta::platform::systemClock();
    const auto input = korvanta::platform::createWin32Input();
    const auto comm = korvanta::platform::createWin32Comm();
    korvanta::platform::QtTimerFactory timers(korvanta::ui::showErrorLater);
    korvanta::Engine engine({*input, *comm, clock, timers, korvanta::ui::showErrorLater,
                             korvanta::platform::deviceEventWatch(), {}},
                            std::make_unique<korvanta::platform::SdlJoystick>());
    TForm1 window(engine, korvanta::ui::showErrorLater);
    // As Korvanta.exe wires them: the listener hands each batch's gear to the engine's loop, and
    // the stored format, address and port start it through "Spiel-Rückmeldung".
    korvanta::platform::UdpTelemetry telemetry([&engine](korvanta::GameGear g) { engine.gameGear(g); },
                                               korvanta::ui::showErrorLater);
    telemetry.setOnCarGears([&engine](int gears) { engine.setGameCarGears(gears); });
    korvanta::platform::SdlControllers controllers;
    korvanta::ui::ChoiceStore store;
    korvanta::ui::PlayerChoices choices(store, controllers);
    auto* game = new GameWindow(engine, telemetry, &window);
    window.setGameWindow(game);
    choices.attachGame(*game);
    std::printf("loop: telemetry %s on port %u, loop %s\n", telemetry.listening() ? "listening" : "off",
                static_cast<unsigned>(telemetry.port()), engine.gameSyncChosen() ? "on" : "off");
    window.show();
    window.activateWindow();
    std::printf("loop: window up, waiting for another window to take the focus\n");
    std::fflush(stdout);

    int status = 0;
    std::size_t next = 0;
    bool hadFocus = false;
    QElapsedTimer held;
    QString shownGear, shownLine;
    long corrections = -1;
    int loopState = -1;  // GameSyncStatus::State
    QTimer step;
    // Every change of what the window shows of the game, and of the loop's corrections.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString gear = window.Spielgang->isVisible() ? window.Spielgang->text() : QStringLiteral("-");
        const QString line = window.Rueckmeldung->isVisible() ? window.Rueckmeldung->text() : QString();
        const long n = engine.gameSync().corrections;
        const int state = static_cast<int>(engine.gameSync().state);
        if (gear == shownGear && line == shownLine && n == corrections && state == loopState) return;
        shownGear = gear, shownLine = line, corrections = n, loopState = state;
        std::printf("loop: at %lld ms game %s, corrections %ld, \"%s\" (state %d)\n",
                    held.isValid() ? held.elapsed() : -1LL, gear.toUtf8().constData(), n, line.toUtf8().constData(), state);
        std::fflush(stdout);
    });
    watch.start(20);
    QObject::connect(&step, &QTimer::timeout, [&] {
        if (!hadFocus) {
            hadFocus = window.isActiveWindow();
            return;
        }
        if (next == 0 && window.isActiveWindow()) return;
        if (next > 0) {
            const QString shown = window.akt_Gang->text();
            std::printf("loop: shows %s (lever in %s)\n", qPrintable(shown), kMoves[next - 1].gear);
            if (shown != QLatin1String(kMoves[next - 1].gear)) status = 1;
        }
        if (next == kMoves.size()) {
            if (!held.isValid()) {
                held.start();
                std::printf("loop: holding %s for %d s\n", kMoves.back().gear, holdSeconds);
                std::fflush(stdout);
                step.setInterval(holdSeconds * 1000);
                return;
            }
            const auto& stats = telemetry.stats();
            std::printf("loop: listener read %llu packets with a gear, handed on %llu times; %ld corrections, "
                        "%ld refusals; the car's gears %d\n",
                        static_cast<unsigned long long>(stats.packets.gears),
                        static_cast<unsigned long long>(stats.handedOn), engine.gameSync().corrections,
                        engine.gameSync().refusals, engine.gameCarGears());
            QApplication::quit();
            return;
        }
        // From gear to gear in one poll: the old button is let go as the new one is held.
        if (next > 0) SDL_JoystickSetVirtualButton(lever, kMoves[next - 1].button - 1, 0);
        SDL_JoystickSetVirtualButton(lever, kMoves[next].button - 1, 1);
        std::printf("loop: button %d, gear %s\n", kMoves[next].button, kMoves[next].gear);
        std::fflush(stdout);
        ++next;
        step.setInterval(kMoveMs);
    });
    step.start(50);
    // Bounded: a focus that never comes or goes ends the run as a failure.
    QTimer::singleShot(60000, [&] {
        if (next > 0) return;
        std::printf("loop: no focus change within 60 s\n");
        status = 1;
        QApplication::quit();
    });
    QApplication::exec();
    SDL_JoystickClose(lever);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return status;
}
