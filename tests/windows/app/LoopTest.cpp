// Korvanta's main window on Windows with the game's telemetry and a virtual SDL lever (LeverRig.h),
// with the same Winsock listener (UdpTelemetry) and window "Spiel-Rückmeldung" (GameWindow) as
// Korvanta.exe, the choice of format and port read from the player's stored choices (the
// registry) as at Korvanta's start. Run by scripts/test.d/56-wine-telemetry beside the test game
// of tests/windows/game with its gearbox on.
//
//   korvanta_loop_test.exe HOLD_SECONDS
//
// Once another window has taken the keyboard focus from the main window (the test game, by a
// click), it moves the lever N → 1 → 2 → 3, 1 s in each gear, prints "loop: holding 3" and keeps
// the lever in 3 for HOLD_SECONDS, printing every change of what the main window shows of the
// game (the game's gear, the line under the gate) and of the loop's corrections, each with the
// milliseconds since the hold began. Then it prints the listener's counts and ends: status 1 when
// the window did not show the lever's gear, or the focus did not change within 60 s.
#include <QElapsedTimer>

#include <cstdlib>

#include "platform/qt/UdpTelemetry.h"
#include "tests/windows/app/LeverRig.h"
#include "ui/ChoiceStore.h"
#include "ui/GameWindow.h"
#include "ui/PlayerChoices.h"

int main(int argc, char* argv[]) {
    SDL_SetMainReady();
    QApplication app(argc, argv);
    const int holdSeconds = argc == 2 ? std::atoi(argv[1]) : 0;
    if (holdSeconds < 1 || holdSeconds > 300) {
        std::printf("usage: korvanta_loop_test.exe HOLD_SECONDS (1 … 300)\n");
        return 2;
    }
    LeverRig rig("loop");
    if (!rig.ok()) return 2;
    korvanta::Engine& engine = rig.engine();
    TForm1& window = rig.window();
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

    QElapsedTimer held;
    QString shownGear, shownLine;
    long corrections = -1;
    int loopState = -1;  // GameSyncStatus::State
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
    // The lever to 3, then held there for HOLD_SECONDS.
    rig.walk({{9, "1"}, {10, "2"}, {11, "3"}}, 1000, [&] {
        held.start();
        std::printf("loop: holding 3 for %d s\n", holdSeconds);
        std::fflush(stdout);
        QTimer::singleShot(holdSeconds * 1000, [&] {
            const auto& stats = telemetry.stats();
            std::printf("loop: listener read %llu packets with a gear, handed on %llu times; %ld corrections, "
                        "%ld refusals; the car's gears %d\n",
                        static_cast<unsigned long long>(stats.packets.gears),
                        static_cast<unsigned long long>(stats.handedOn), engine.gameSync().corrections,
                        engine.gameSync().refusals, engine.gameCarGears());
            QApplication::quit();
        });
    });
    QApplication::exec();
    return rig.status();
}
