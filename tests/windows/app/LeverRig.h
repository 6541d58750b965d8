#pragma once
// What the Windows test programs share: Korvanta's main window over the same TForm1, Engine, SDL
// joystick read, user32 and kernel32 backends and window timers as Korvanta.exe, with the wheel
// replaced by SDL's virtual joystick (15 buttons) at index 0; and the walk of that lever once the
// test game of tests/windows/game has taken the focus.
//
//     LeverRig rig("lever");                       // after the QApplication; prints "lever: …"
//     if (!rig.ok()) return 2;
//     rig.walk({{9, "1"}, {10, "2"}}, 1000, [] { QApplication::quit(); });
//     QApplication::exec();
//     return rig.status();
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "platform/Clock.h"
#include "platform/qt/DeviceEvents.h"
#include "platform/qt/QtTimer.h"
#include "platform/sdl/SdlJoystick.h"
#include "platform/windows/Win32.h"
#include "ui/ErrorBox.h"
#include "ui/Unit1.h"

struct LeverMove {
    int button;  // 1-based
    const char* gear;
};

class LeverRig {
public:
    // name begins every line printed. The joystick comes before the engine, which opens index 0.
    explicit LeverRig(std::string name) : name_(std::move(name)) {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
            std::printf("%s: SDL joystick subsystem: %s\n", name_.c_str(), SDL_GetError());
            return;
        }
        joystickUp_ = true;
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 0, 15, 0);
        lever_ = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (index != 0 || !lever_) {
            std::printf("%s: virtual joystick at index %d: %s\n", name_.c_str(), index, SDL_GetError());
            return;
        }
        engine_ = std::make_unique<korvanta::Engine>(
            korvanta::Engine::Backends{*input_, *comm_, korvanta::platform::systemClock(), timers_,
                                       korvanta::ui::showErrorLater, korvanta::platform::deviceEventWatch(), {},
                                       keys_.get()},
            std::make_unique<korvanta::platform::SdlJoystick>());
        window_ = std::make_unique<TForm1>(*engine_, korvanta::ui::showErrorLater);
    }
    ~LeverRig() {
        window_.reset();
        engine_.reset();
        if (lever_) SDL_JoystickClose(lever_);
        if (joystickUp_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    LeverRig(const LeverRig&) = delete;
    LeverRig& operator=(const LeverRig&) = delete;

    bool ok() const { return window_ != nullptr; }
    korvanta::Engine& engine() { return *engine_; }
    TForm1& window() { return *window_; }
    // 1 when the window did not show the lever's gear after a move, or no other window took the
    // focus from it within 60 s; else 0.
    int status() const { return status_; }

    // Shows the window; once another window has taken the keyboard focus from it (the test game,
    // by a click), moves the lever through `moves`, moveMs in each gear, from gear to gear in one
    // poll without passing neutral, printing each move and the gear the window then shows; then
    // calls done.
    void walk(std::vector<LeverMove> moves, int moveMs, std::function<void()> done) {
        moves_ = std::move(moves);
        moveMs_ = moveMs;
        done_ = std::move(done);
        window_->show();
        window_->activateWindow();
        std::printf("%s: window up, waiting for another window to take the focus\n", name_.c_str());
        std::fflush(stdout);
        QObject::connect(&step_, &QTimer::timeout, [this] { step(); });
        step_.start(50);
        // Bounded: a focus that never comes or goes ends the run as a failure.
        QTimer::singleShot(60000, [this] {
            if (next_ > 0) return;
            std::printf("%s: no focus change within 60 s\n", name_.c_str());
            status_ = 1;
            QApplication::quit();
        });
    }

private:
    void step() {
        if (!hadFocus_) {
            hadFocus_ = window_->isActiveWindow();
            return;
        }
        if (next_ == 0 && window_->isActiveWindow()) return;
        if (next_ > 0) {
            const QString shown = window_->akt_Gang->text();
            std::printf("%s: shows %s (lever in %s)\n", name_.c_str(), qPrintable(shown), moves_[next_ - 1].gear);
            if (shown != QLatin1String(moves_[next_ - 1].gear)) status_ = 1;
        }
        if (next_ == moves_.size()) {
            step_.stop();
            done_();
            return;
        }
        // From gear to gear in one poll: the old button is let go as the new one is held.
        if (next_ > 0) SDL_JoystickSetVirtualButton(lever_, moves_[next_ - 1].button - 1, 0);
        SDL_JoystickSetVirtualButton(lever_, moves_[next_].button - 1, 1);
        std::printf("%s: button %d, gear %s\n", name_.c_str(), moves_[next_].button, moves_[next_].gear);
        std::fflush(stdout);
        ++next_;
        step_.setInterval(moveMs_);
    }

    std::string name_;
    bool joystickUp_ = false;
    SDL_Joystick* lever_ = nullptr;
    std::unique_ptr<korvanta::platform::InputApi> input_ = korvanta::platform::createWin32Input();
    std::unique_ptr<korvanta::KeyboardPort> keys_ = korvanta::platform::createWin32KeyPort();
    std::unique_ptr<korvanta::platform::CommApi> comm_ = korvanta::platform::createWin32Comm();
    korvanta::platform::QtTimerFactory timers_{korvanta::ui::showErrorLater};
    std::unique_ptr<korvanta::Engine> engine_;
    std::unique_ptr<TForm1> window_;

    std::vector<LeverMove> moves_;
    int moveMs_ = 0;
    std::function<void()> done_;
    QTimer step_;
    std::size_t next_ = 0;
    bool hadFocus_ = false;
    int status_ = 0;
};
