// Korvanta's start-up and end: the application, the main window, the settings window, the loop.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#ifdef _WIN32
#include "platform/windows/Win32.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/linux/LinuxInput.h"
#include "platform/uinput/UinputController.h"
#include "platform/posix/PosixComm.h"
#endif

#include "platform/Clock.h"
#include "output/OneKeyboard.h"
#include "engine/Engine.h"
#include "platform/qt/DeviceEvents.h"
#include "platform/qt/QtTimer.h"
#include "platform/qt/RaisedPriority.h"
#include "platform/qt/UdpTelemetry.h"
#include "platform/sdl/SdlJoystick.h"
#include "ui/Autostart.h"
#include "ui/ChoiceStore.h"
#include "ui/CommandLine.h"
#include "ui/DesktopEntry.h"
#include "ui/ErrorBox.h"
#include "ui/NotificationArea.h"
#include "ui/PlayerChoices.h"
#include "ui/SingleInstance.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/WheelWindow.h"
#include "ui/OutputsWindow.h"
#include "ui/GameWindow.h"

namespace {

#ifndef _WIN32
// SIGTERM and SIGINT end the message loop like "Beenden", so that the destructors run and the
// keyboard backend releases any key it still holds. The handler only writes to a pipe.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    const char byte = 'q';
    if (write(signalPipe[1], &byte, 1) < 0) {
        // The pipe is full: a quit is already on its way.
    }
    errno = saved;
}

// Returns an empty string on success, else why the signals could not be routed.
std::string quitOnSignals(std::unique_ptr<QSocketNotifier>& notifier) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::strerror(errno);
    notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        char byte;
        while (read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT})
        if (sigaction(sig, &action, nullptr) != 0) return std::strerror(errno);
    return {};
}
#endif

// The keyboard backend of this host; its notice, when it can send no keys, is told once.
struct HostInput {
    std::unique_ptr<korvanta::platform::InputApi> input;
    // The backend's key sink, for the engine's press shaping: owned here on Windows, by the
    // Linux input (which shares its sink and layout with it) on Linux.
    std::unique_ptr<korvanta::KeyboardPort> ownKeys;
    korvanta::KeyboardPort* keys = nullptr;
    std::optional<std::string> notice;
};

HostInput createHostInput([[maybe_unused]] korvanta::platform::Clock& clock,
                          [[maybe_unused]] TForm1*& mainWindow) {
#ifdef _WIN32
    // Key messages go to the main window's own HWND through user32.
    HostInput host{korvanta::platform::createWin32Input({.clock = &clock}), korvanta::platform::createWin32KeyPort()};
    host.keys = host.ownKeys.get();
    return host;
#else
    korvanta::platform::LinuxInputOptions inputOptions;
    inputOptions.clock = &clock;
    inputOptions.deliver = [&mainWindow](korvanta::platform::WindowHandle window, unsigned msg,
                                         std::uintptr_t wParam, std::intptr_t lParam) -> std::intptr_t {
        if (!mainWindow || window != mainWindow->handle()) return 0;
        return mainWindow->deliverMessage(msg, wParam, lParam);
    };
    auto input = korvanta::platform::createLinuxInput(std::move(inputOptions));
    auto notice = input->takeNotice();
    korvanta::KeyboardPort* keys = &input->keys();
    return {std::move(input), nullptr, keys, std::move(notice)};
#endif
}

// The virtual controller of "Controller-Tasten"; none on Windows.
std::function<std::unique_ptr<korvanta::platform::ControllerDevice>()> hostController() {
#ifdef _WIN32
    return {};
#else
    return [] { return korvanta::platform::linux_keys::openUinputController(); };
#endif
}

std::unique_ptr<korvanta::platform::CommApi> createHostComm() {
#ifdef _WIN32
    return korvanta::platform::createWin32Comm();
#else
    return korvanta::platform::createPosixComm();
#endif
}

// `korvanta --list-wheels`: the controllers SDL sees, for a player whose lever does nothing.
void listWheels() {
    korvanta::platform::SdlControllers controllers;
    std::fputs(korvanta::platform::formatControllerList(controllers.list()).c_str(), stdout);
}

// `korvanta --install-desktop-entry` and `--remove-desktop-entry`: the user's menu entry for this copy.
int answerMenuEntry([[maybe_unused]] bool install) {
#ifdef _WIN32
    std::fputs("korvanta: einen Menüeintrag legt unter Windows das Installationsprogramm an.\n", stderr);
    return 2;
#else
    using namespace korvanta::ui;
    const MenuEntryResult result = install ? installMenuEntry(thisCopy(QStringLiteral("/proc/self/exe")), userDataHome())
                                           : removeMenuEntry(userDataHome());
    std::fprintf(result.done ? stdout : stderr, "%s\n", result.message.toLocal8Bit().constData());
    return result.done ? 0 : 1;
#endif
}

// The options that answer before Qt starts, so they need no display. Returns the exit status,
// or nothing when Korvanta is to run.
std::optional<int> answerCommandLine(const korvanta::ui::CommandLine& line) {
    using Action = korvanta::ui::CommandLine::Action;
    switch (line.action) {
    case Action::run: return std::nullopt;
    case Action::help: std::fputs(korvanta::ui::helpText().c_str(), stdout); return 0;
    case Action::version: std::fputs(korvanta::ui::versionText().c_str(), stdout); return 0;
    case Action::listWheels: listWheels(); return 0;
    case Action::installDesktopEntry:
    case Action::removeDesktopEntry: return answerMenuEntry(line.action == Action::installDesktopEntry);
    case Action::refused:
        std::fprintf(stderr, "korvanta: %s\nDie Optionen zeigt: korvanta --help\n", line.problem.c_str());
        return 2;
    }
    return std::nullopt;
}

// The window "Lenkrad einrichten", and the player's stored choices applied to all three windows.
void attachWheelWindow(korvanta::ui::PlayerChoices& choices, korvanta::platform::Controllers& controllers,
                       korvanta::TimerFactory& timers, TForm1& form1, TForm2& form2) {
    // Owned by the main window, which deletes it; lives as long as the run.
    auto* form3 = new WheelWindow(controllers, timers, &form1);
    form1.setWheelWindow(form3);
    choices.attach(form1, form2, *form3);
}

}  // namespace

// The art lives in the ui library; a static library's resources are loaded by name.
static void loadArt() { Q_INIT_RESOURCE(resources); }

int main(int argc, char* argv[]) {
    const korvanta::ui::CommandLine line = korvanta::ui::readCommandLine(argc, argv);
    if (const auto status = answerCommandLine(line)) return *status;
    // Qt reads only what stands before "--" (it would take its options after it too).
    int qtArgc = line.qtArgc;
    // Decided before the display, the wheel, the keyboard or the settings are touched: a second
    // Korvanta would send every shift a second time.
    korvanta::ui::SingleInstance instance;
    switch (instance.claim()) {
    case korvanta::ui::SingleInstance::Start::second:
        return 0;  // the running one shows its window
    case korvanta::ui::SingleInstance::Start::otherUser: {
        std::fprintf(stderr, "%s\n", instance.problem().toLocal8Bit().constData());
        QApplication app(qtArgc, argv);
        QMessageBox::critical(nullptr, korvanta::ui::kApplicationTitle, instance.problem());
        return 1;
    }
    case korvanta::ui::SingleInstance::Start::unguarded:
        std::fprintf(stderr, "%s\n", instance.problem().toLocal8Bit().constData());
        break;
    case korvanta::ui::SingleInstance::Start::first:
        break;
    }
    // Qt takes its own options (display, platform).
    QApplication app(qtArgc, argv);
    instance.watch();
    // No application display name: Qt would append it to every other window's title on X and
    // Windows ("Einstellungen — Korvanta"). The boxes name the title themselves.
    loadArt();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvanta/korvanta.png")));

#ifndef _WIN32
    std::unique_ptr<QSocketNotifier> signalNotifier;
    const std::string signalProblem = quitOnSignals(signalNotifier);
#endif

    // The UI thread reads the lever and sends the keys: ahead of a game that takes every core.
    korvanta::platform::raisePriority();

    korvanta::platform::Clock& clock = korvanta::platform::systemClock();
    TForm1* mainWindow = nullptr;
    korvanta::platform::QtTimerFactory timers(korvanta::ui::showErrorLater);
    HostInput host = createHostInput(clock, mainWindow);
    const std::unique_ptr<korvanta::platform::InputApi> input = std::move(host.input);
    const std::unique_ptr<korvanta::platform::CommApi> comm = createHostComm();
    korvanta::platform::SdlControllers controllers;
    korvanta::ui::ChoiceStore store;
    korvanta::ui::PlayerChoices choices(store, controllers);
#ifdef _WIN32
    korvanta::ui::Autostart autostart(QCoreApplication::applicationFilePath());
#else
    // An unpacked archive starts through its launcher, as its menu entry does.
    korvanta::ui::Autostart autostart(korvanta::ui::thisCopy(QStringLiteral("/proc/self/exe")).program);
#endif

    std::unique_ptr<korvanta::Engine> engine;
    std::unique_ptr<korvanta::platform::UdpTelemetry> telemetry;
    std::unique_ptr<TForm1> form1;
    try {
        // The wheel opens before the window; an error here ends the start-up.
        engine = std::make_unique<korvanta::Engine>(
            korvanta::Engine::Backends{*input, *comm, clock, timers, korvanta::ui::showErrorLater,
                                       korvanta::platform::deviceEventWatch(), hostController(),
                                       host.keys},
            choices.openAtStart());
        form1 = std::make_unique<TForm1>(*engine, korvanta::ui::showErrorLater);
    } catch (const std::exception& e) {
        QMessageBox box(QMessageBox::Critical, korvanta::ui::kApplicationTitle,
                        korvanta::ui::errorText(e.what()), QMessageBox::Ok);
        box.exec();
        return 1;
    }
    mainWindow = form1.get();
    // Owned by the main window, which deletes it; lives as long as the run.
    auto* form2 = new TForm2([&form1] { form1->disableFunctionTest(); }, form1.get());
    form1->setSettingsWindow(form2);
    attachWheelWindow(choices, controllers, timers, *form1, *form2);
    // Owned by the main window; the stored outputs switch on here (a controller notice shows later).
    auto* form4 = new OutputsWindow(*engine, *form2, form1.get());
    form1->setOutputsWindow(form4);
    choices.attachOutputs(*form4);
    // The game's telemetry: read on the event loop only while a format is chosen, each batch's
    // gear handed to the engine's loop, and the car's gears where the format tells them.
    telemetry = std::make_unique<korvanta::platform::UdpTelemetry>(
        [e = engine.get()](korvanta::GameGear g) { e->gameGear(g); }, korvanta::ui::showErrorLater);
    telemetry->setOnCarGears([e = engine.get()](int gears) { e->setGameCarGears(gears); });
    // Owned by the main window; a stored format starts listening here.
    auto* form5 = new GameWindow(*engine, *telemetry, form1.get());
    form1->setGameWindow(form5);
    choices.attachGame(*form5);
    // Owned by the main window.
    new korvanta::ui::NotificationArea(*form1, choices, autostart, QSystemTrayIcon::isSystemTrayAvailable());
    QObject::connect(&instance, &korvanta::ui::SingleInstance::showRequested, form1.get(),
                     [w = form1.get()] { korvanta::ui::showInFront(*w); });
    form1->show();

    // Told once, after the window is up: keys cannot reach the game without a backend.
    if (const auto& notice = host.notice)
        QTimer::singleShot(0, form1.get(), [text = QString::fromStdString(*notice), w = form1.get()] {
            QMessageBox::warning(w, korvanta::ui::kApplicationTitle, text);
        });
#ifndef _WIN32
    if (!signalProblem.empty())
        korvanta::ui::showErrorLater("Beenden durch Signale nicht eingerichtet: " + signalProblem);
#endif

    const int result = QApplication::exec();
    form1.reset();
    telemetry.reset();
    engine.reset();
    return result;
}
