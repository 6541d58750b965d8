#include "platform/linux/LinuxInput.h"

#include <set>
#include <utility>

#include "platform/linux/KeyTable.h"

namespace korvanta::platform {

namespace {

using linux_keys::KeyStroke;

class LinuxInputImpl final : public LinuxInput {
public:
    explicit LinuxInputImpl(LinuxInputOptions options)
        : clock_(options.clock ? options.clock : &systemClock()),
          deliver_(std::move(options.deliver)),
          sink_(options.sink ? std::move(options.sink) : linux_keys::openKeySink(options.backend, options.display)) {}

    ~LinuxInputImpl() override { releaseHeldKeys(); }

    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        const auto stroke = linux_keys::strokeFor(vk, scan, flags);
        if (!stroke) return;
        if (stroke->down) {
            if (held_.insert(stroke->code).second) sink_->holdBegins(stroke->code);
            sink_->send(*stroke);
        } else {
            sink_->send(*stroke);
            if (held_.erase(stroke->code) != 0) sink_->holdEnds(stroke->code);
        }
    }

    unsigned MapVirtualKeyW(unsigned vk) override { return linux_keys::scanCodeForVk(vk); }

    bool GetKeyboardState(KeyboardState& out) override {
        out = keyboardState_;
        return true;
    }
    bool SetKeyboardState(const KeyboardState& in) override {
        keyboardState_ = in;
        return true;
    }

    std::intptr_t SendMessageW(WindowHandle window, unsigned msg, std::uintptr_t wParam,
                               std::intptr_t lParam) override {
        return deliver_ ? deliver_(window, msg, wParam, lParam) : 0;
    }

    void Sleep(unsigned ms) override { clock_->Sleep(ms); }

    linux_keys::Backend backend() const override { return sink_->backend(); }
    std::string backendStatus() const override { return sink_->status(); }

    std::string notice() const override {
        return backend() == linux_keys::Backend::Disabled ? linux_keys::uinputNotice() : std::string();
    }
    std::optional<std::string> takeNotice() override {
        if (noticeGiven_ || backend() != linux_keys::Backend::Disabled) return std::nullopt;
        noticeGiven_ = true;
        return linux_keys::uinputNotice();
    }

    void releaseHeldKeys() override {
        const std::set<std::uint16_t> held = std::exchange(held_, {});
        for (std::uint16_t code : held) {
            sink_->send(KeyStroke{code, linux_keys::scanForCode(code), false});
            sink_->holdEnds(code);
        }
    }

    std::vector<std::uint16_t> heldKeys() const override { return {held_.begin(), held_.end()}; }

private:
    Clock* clock_;
    MessageDelivery deliver_;
    std::shared_ptr<linux_keys::KeySink> sink_;
    std::set<std::uint16_t> held_;
    KeyboardState keyboardState_{};
    bool noticeGiven_ = false;
};

}  // namespace

std::unique_ptr<LinuxInput> createLinuxInput(LinuxInputOptions options) {
    return std::make_unique<LinuxInputImpl>(std::move(options));
}

}  // namespace korvanta::platform
