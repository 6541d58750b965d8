// The table of tests/windows/game/ShiftDriver.h through Korvanta's Linux key path (LinuxInput
// over XTest on $DISPLAY, its release timer on the wall clock) into the Win32 test game under
// Wine on the same display. Run by scripts/test.d/52-wine-game, which starts Xvfb and the game
// and checks the manifest with tests/windows/app/check_shifts.py.
#include <cstdio>
#include <memory>

#include "output/OneKeyboard.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/windows/game/ShiftDriver.h"

namespace {

using namespace korvanta;

class LinuxKeys final : public game::GameKeys {
public:
    LinuxKeys() {
        auto timer = std::make_unique<bench::PolledTimer>(kKeyTimerMs);
        keyTimer_ = timer.get();
        input_ = platform::createShapedLinuxInput(
            {.backend = platform::linux_keys::BackendChoice::XTest, .keyTimer = std::move(timer)});
    }
    bool usable() const { return input_->backend() == platform::linux_keys::Backend::XTest; }
    platform::InputApi& input() override { return *input_; }
    platform::WindowHandle mainWindow() override { return 0; }  // the messages go nowhere here
    void poll() override { keyTimer_->poll(); }

private:
    bench::PolledTimer* keyTimer_;
    std::unique_ptr<platform::ShapedLinuxInput> input_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!LinuxKeys().usable()) {
        std::fprintf(stderr, "no XTest on $DISPLAY\n");
        return 2;
    }
    return game::runShiftCases(argc, argv,
                               {.keys = [] { return std::make_unique<LinuxKeys>(); },
                                // Destroying the shaped input has released whatever it held.
                                .releaseLeftovers = [](const game::Keys&) {}});
}
