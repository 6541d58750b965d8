#include "platform/linux/LinuxInput.h"

#include <utility>

#include "output/OneKeyboard.h"
#include "platform/linux/KeyTable.h"

namespace korvanta::platform {

namespace {

using linux_keys::KeyStroke;

// The one keyboard's way to the host: Linux key codes by the active layout, the chosen sink.
class LinuxPort final : public KeyboardPort {
public:
    explicit LinuxPort(std::shared_ptr<linux_keys::KeySink> sink) : sink_(std::move(sink)) {}

    std::optional<KeyStroke> strokeFor(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        auto stroke = linux_keys::strokeFor(vk, scan, flags);
        if (!stroke || vk == 0) return stroke;
        const auto code = codeFor(vk);
        if (!code) return std::nullopt;
        stroke->code = *code;
        return stroke;
    }
    void send(const KeyStroke& stroke) override { sink_->send(stroke); }
    std::uint8_t scanFor(std::uint16_t code) override { return linux_keys::scanForCode(code); }
    void holdBegins(std::uint16_t code) override { sink_->holdBegins(code); }
    void holdEnds(std::uint16_t code) override { sink_->holdEnds(code); }

    // The key that types the virtual key on the active layout; F-keys, arrows, the keypad and the
    // other keys that sit at one place on every layout keep it. US places when no layout can be read.
    std::optional<std::uint16_t> codeFor(unsigned vk) const {
        const linux_keys::KeyRow* row = linux_keys::rowForVk(vk);
        if (!row || row->code == 0) return std::nullopt;
        if (row->typed == 0 || !sink_->readsLayout()) return row->code;
        return sink_->codeTyping(row->typed);
    }

    linux_keys::KeySink& sink() const { return *sink_; }

private:
    std::shared_ptr<linux_keys::KeySink> sink_;
};

class LinuxInputImpl final : public LinuxInput {
public:
    explicit LinuxInputImpl(LinuxInputOptions options)
        : clock_(options.clock ? options.clock : &systemClock()),
          deliver_(std::move(options.deliver)),
          port_(options.sink ? std::move(options.sink) : linux_keys::openKeySink(options.backend, options.display)),
          keyboard_(port_, *clock_, std::move(options.keyTimer)) {}

    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        keyboard_.keybd_event(vk, scan, flags);
    }

    // The layout is read once per shift: a change between shifts applies to the next one.
    void beginShift(std::uint8_t vk) override {
        port_.sink().refreshLayout();
        keyboard_.beginShift(vk);
    }
    void endShift() override { keyboard_.endShift(); }

    unsigned MapVirtualKeyW(unsigned vk) override {
        if (!keyboard_.inShift()) port_.sink().refreshLayout();
        const auto code = port_.codeFor(vk);
        return code ? linux_keys::scanForCode(*code) : 0u;
    }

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

    void Sleep(unsigned ms) override { keyboard_.pause(ms); }

    void releaseHeldKeys() override { keyboard_.releaseHeldKeys(); }
    std::vector<std::uint16_t> heldKeys() const override { return keyboard_.heldKeys(); }
    std::size_t keysWaiting() const override { return keyboard_.waiting(); }

    linux_keys::Backend backend() const override { return port_.sink().backend(); }
    std::string backendStatus() const override { return port_.sink().status(); }

    std::string notice() const override {
        if (backend() == linux_keys::Backend::Disabled) return linux_keys::uinputNotice();
        if (backend() == linux_keys::Backend::XTest) return linux_keys::xtestOnWaylandNotice();
        if (backend() == linux_keys::Backend::Uinput && !port_.sink().readsLayout())
            return linux_keys::usLayoutNotice();
        return {};
    }
    std::optional<std::string> takeNotice() override {
        if (noticeGiven_) return std::nullopt;
        std::string text = notice();
        if (text.empty()) return std::nullopt;
        noticeGiven_ = true;
        return text;
    }

private:
    Clock* clock_;
    MessageDelivery deliver_;
    LinuxPort port_;  // declared before the keyboard, which releases through it at the end
    OneKeyboard keyboard_;
    KeyboardState keyboardState_{};
    bool noticeGiven_ = false;
};

}  // namespace

std::unique_ptr<LinuxInput> createLinuxInput(LinuxInputOptions options) {
    return std::make_unique<LinuxInputImpl>(std::move(options));
}

}  // namespace korvanta::platform
