// From the lever to the game: the real main window on a private Xvfb, an SDL virtual joystick as
// the wheel, the XTest keyboard backend, an X window with the focus as the game, and a
// pseudo-terminal as the Arduino's COM port. Real Qt timers: these run in real time.
#include <QCheckBox>
#include <QKeySequenceEdit>
#include <QtTest>

#include <SDL.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "platform/Clock.h"
#include "platform/linux/LinuxInput.h"
#include "platform/posix/PosixComm.h"
#include "platform/qt/QtTimer.h"
#include "platform/sdl/SdlJoystick.h"
#include "tests/support/output/PtyPair.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/XKeyboard.h"
#include "tests/support/x11/XvfbServer.h"
#include "ui/ErrorBox.h"
#include "platform/qt/DeviceEvents.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

std::string display;  // the private Xvfb's

constexpr unsigned kF4 = 70;  // X keycodes on Xvfb
constexpr unsigned kF3 = 69;

// An SDL virtual wheel with the lever's buttons; attached before the window opens joystick 1.
class VirtualWheel {
public:
    VirtualWheel() {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) throw std::runtime_error(SDL_GetError());
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 0, 16, 0);
        if (index < 0) throw std::runtime_error(SDL_GetError());
        index_ = index;
        joystick_ = SDL_JoystickOpen(index);
        if (!joystick_) throw std::runtime_error(SDL_GetError());
    }
    ~VirtualWheel() {
        SDL_JoystickClose(joystick_);
        if (SDL_JoystickDetachVirtual(index_) != 0) qWarning("detach: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // Puts the lever into gear g: buttons 9 … 14 for 1 … 6, 15 for R, none for N.
    void engage(korvanta::Gear g) {
        for (int button = 9; button <= 15; ++button) set(button, false);
        if (g == korvanta::Gear::R) set(15, true);
        else if (g != korvanta::Gear::N) set(8 + static_cast<int>(g) - 1, true);
    }

private:
    void set(int button, bool held) {
        if (SDL_JoystickSetVirtualButton(joystick_, button - 1, held ? 1 : 0) != 0)
            throw std::runtime_error(SDL_GetError());
    }
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

// The application as it starts, with XTest on the private display and COM 1 at the pty.
struct App {
    explicit App(const std::string& comPath)
        : comm(korvanta::platform::createPosixComm([comPath](int n) {
              return n == 1 ? std::vector<std::string>{comPath} : std::vector<std::string>{};
          })) {
        korvanta::platform::LinuxInputOptions options;
        options.backend = korvanta::platform::linux_keys::BackendChoice::XTest;
        options.display = display;
        options.deliver = [this](korvanta::platform::WindowHandle, unsigned msg, std::uintptr_t wParam,
                                 std::intptr_t lParam) -> std::intptr_t {
            return form1 ? form1->deliverMessage(msg, wParam, lParam) : 0;
        };
        input = korvanta::platform::createLinuxInput(std::move(options));
        engine = std::make_unique<korvanta::Engine>(
            korvanta::Engine::Backends{*input, *comm, korvanta::platform::systemClock(), timers,
                                       korvanta::ui::showErrorLater, korvanta::platform::deviceEventWatch(), {},
                                       &input->keys()},
            std::make_unique<korvanta::platform::SdlJoystick>());
        form1 = std::make_unique<TForm1>(*engine, korvanta::ui::showErrorLater);
        form2 = new TForm2([this] { form1->disableFunctionTest(); }, form1.get());
        form1->setSettingsWindow(form2);
        form1->show();
    }
    ~App() {
        form1.reset();
        engine.reset();
    }
    const korvanta::GearState& state() const { return form1->engine().state(); }

    std::unique_ptr<korvanta::platform::CommApi> comm;
    std::unique_ptr<korvanta::platform::LinuxInput> input;
    korvanta::platform::QtTimerFactory timers{korvanta::ui::showErrorLater};
    std::unique_ptr<korvanta::Engine> engine;
    std::unique_ptr<TForm1> form1;
    TForm2* form2 = nullptr;
};

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualWheel> wheel;
    std::unique_ptr<korvanta::test::PtyPair> pty;
    std::unique_ptr<App> app;

    // What the game hears while Korvanta's event loop runs: its key timer sends the presses and
    // releases that wait.
    static bool hear(korvanta::test::FocusedKeyWindow& game, const std::function<bool()>& done,
                     std::chrono::milliseconds timeout) {
        return QTest::qWaitFor(
            [&] {
                game.readFor(std::chrono::milliseconds(0));
                return done();
            },
            static_cast<int>(timeout.count()));
    }
    static void listen(korvanta::test::FocusedKeyWindow& game, std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            game.readFor(std::chrono::milliseconds(1));
        }
    }

    // Moves the lever and waits until the window's poll has selected that gear.
    bool moveTo(korvanta::Gear g) {
        wheel->engage(g);
        return QTest::qWaitFor([&] { return app->state().akt_Gang == korvanta::textOf(g); }, 1000);
    }
    // The lever rests in neutral from the start; the neutral timer registers it within 2 s.
    // Right after that its next tick is 2 s away: room for lever moves through neutral.
    bool neutralRegistered() {
        return QTest::qWaitFor([&] { return app->state().letzter_Gang == "N"; }, 3000);
    }

private slots:
    void init() {
        wheel = std::make_unique<VirtualWheel>();
        pty = std::make_unique<korvanta::test::PtyPair>();
        QVERIFY2(pty->ok(), pty->error().c_str());
        app = std::make_unique<App>(pty->slavePath());
        QVERIFY(QTest::qWaitForWindowExposed(app->form1.get()));
        QCOMPARE(app->input->backend(), korvanta::platform::linux_keys::Backend::XTest);
    }
    void cleanup() {
        app.reset();
        pty.reset();
        wheel.reset();
    }

    void leverToKeysAtTheGame() {
        korvanta::test::FocusedKeyWindow game(display);  // takes the focus from Korvanta
        QVERIFY(neutralRegistered());
        QVERIFY(moveTo(korvanta::Gear::G2));  // a jump from N: nothing
        listen(game, std::chrono::milliseconds(50));
        QVERIFY(game.events().empty());

        // 2 → 3: one shift up, F4 at the game, and nothing held afterwards.
        QVERIFY(moveTo(korvanta::Gear::G3));
        QVERIFY(hear(game, [&] { return game.presses(kF4) > 0 && game.events().back() ==
                                                korvanta::test::FocusedKeyWindow::KeyEvent{kF4, false}; },
                               std::chrono::milliseconds(1000)));
        listen(game, std::chrono::milliseconds(50));
        const int perShift = game.presses(kF4);
        QCOMPARE(game.presses(kF3), 0);
        QCOMPARE(game.events().back(), (korvanta::test::FocusedKeyWindow::KeyEvent{kF4, false}));
        game.clear();

        // 3 → neutral → 4 within a second: one shift up, the same keys again.
        wheel->engage(korvanta::Gear::N);
        QTest::qWait(100);
        QVERIFY(moveTo(korvanta::Gear::G4));
        QVERIFY(app->state().letzter_Gang != "N");  // neutral was not registered in between
        listen(game, std::chrono::milliseconds(150));
        QCOMPARE(game.presses(kF4), perShift);
        QCOMPARE(game.presses(kF3), 0);
        game.clear();

        // 4 → 2 and 2 → 4 are jumps: nothing.
        QVERIFY(moveTo(korvanta::Gear::G2));
        QVERIFY(moveTo(korvanta::Gear::G4));
        listen(game, std::chrono::milliseconds(150));
        QVERIFY(game.events().empty());

        // 1, then neutral, left there: one shift down within 2 s.
        QVERIFY(moveTo(korvanta::Gear::G1));  // 4 → 1: a jump
        listen(game, std::chrono::milliseconds(50));
        QVERIFY(game.events().empty());
        const auto released = std::chrono::steady_clock::now();
        wheel->engage(korvanta::Gear::N);
        QVERIFY(QTest::qWaitFor([&] { return app->state().akt_Gang == "N"; }, 2500));
        QVERIFY(std::chrono::steady_clock::now() - released <= std::chrono::milliseconds(2000 + 150));
        listen(game, std::chrono::milliseconds(150));
        QCOMPARE(game.presses(kF3), perShift);
        QCOMPARE(game.presses(kF4), 0);
        QCOMPARE(app->engine->heldKeys(), std::vector<std::uint16_t>{});
    }

    // Keys chosen in the settings window reach the game, through every method, and nothing else
    // does; a key that cannot be sent is refused and changes nothing.
    void chosenKeysAtTheGame() {
        TForm2& settings = *app->form2;
        settings.CB_user->click();
        QTest::keyClick(settings.Hochschalttaste, Qt::Key_K);
        QTest::keyClick(settings.Runterschalttaste, Qt::Key_Up);
        QTest::keyClick(settings.Hochschalttaste, Qt::Key_Pause);  // cannot be sent: refused
        QCOMPARE(settings.Hochschalttaste->keySequence().toString(), QStringLiteral("K"));
        QCOMPARE(settings.UpKey(), std::uint8_t('K'));
        korvanta::test::FocusedKeyWindow game(display);  // takes the focus from Korvanta
        const unsigned k = korvanta::test::xKeycodeForKeysym(game.display(), XK_k);
        const unsigned up = korvanta::test::xKeycodeForKeysym(game.display(), XK_Up);
        using Key = korvanta::test::FocusedKeyWindow::KeyEvent;
        QVERIFY(neutralRegistered());
        QVERIFY(moveTo(korvanta::Gear::G2));
        QVERIFY(moveTo(korvanta::Gear::G3));  // up
        QVERIFY(hear(game, [&] { return game.events().size() >= 2; }, std::chrono::milliseconds(1000)));
        listen(game, std::chrono::milliseconds(150));
        QCOMPARE(game.events(), (std::vector<Key>{{k, true}, {k, false}}));
        game.clear();
        QVERIFY(moveTo(korvanta::Gear::G2));  // down
        QVERIFY(hear(game, [&] { return game.events().size() >= 2; }, std::chrono::milliseconds(1000)));
        listen(game, std::chrono::milliseconds(150));
        QCOMPARE(game.events(), (std::vector<Key>{{up, true}, {up, false}}));
        QCOMPARE(app->engine->heldKeys(), std::vector<std::uint16_t>{});
    }

    void arduinoBytesAtThePort() {
        QVERIFY(neutralRegistered());
        app->form2->CB_Arduino->click();
        QVERIFY(app->form2->Arduino());
        QCOMPARE(app->form2->COMPort(), std::string("1"));
        QVERIFY(moveTo(korvanta::Gear::G2));
        QVERIFY(pty->readMaster(0, 50).empty());
        QVERIFY(moveTo(korvanta::Gear::G3));
        QCOMPARE(pty->readMaster(500, 50), (std::vector<std::uint8_t>{'p'}));
        QVERIFY(moveTo(korvanta::Gear::G2));
        QCOMPARE(pty->readMaster(500, 50), (std::vector<std::uint8_t>{'m'}));
        // 9600 baud, 8 data bits, no parity, one stop bit, raw.
        const termios t = pty->slaveTermios();
        QCOMPARE(cfgetospeed(&t), speed_t(B9600));
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
    }
};

int main(int argc, char* argv[]) {
    korvanta::test::XvfbServer xvfb;
    display = xvfb.display();
    if (setenv("DISPLAY", display.c_str(), 1) != 0 || setenv("QT_QPA_PLATFORM", "xcb", 1) != 0) return 2;
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(korvanta::ui::kApplicationTitle);
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EndToEndTest.moc"
