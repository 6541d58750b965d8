#include "platform/linux/LinuxInput.h"

#include <utility>

#include "platform/linux/KeyTable.h"
#include "platform/uinput/UinputAccess.h"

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
          port_(options.sink ? std::move(options.sink) : linux_keys::openKeySink(options.backend, options.display)) {}

    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        if (const auto stroke = port_.strokeFor(vk, scan, flags)) port_.send(*stroke);
    }

    // The layout is read once per shift: a change between shifts applies to the next one.
    void beginShift(std::uint8_t) override {
        port_.sink().refreshLayout();
        inShift_ = true;
    }
    void endShift() override { inShift_ = false; }

    unsigned MapVirtualKeyW(unsigned vk) override {
        if (!inShift_) port_.sink().refreshLayout();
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

    void Sleep(unsigned ms) override { clock_->Sleep(ms); }

    KeyboardPort& keys() override { return port_; }

    linux_keys::Backend backend() const override { return port_.sink().backend(); }
    std::string backendStatus() const override { return port_.sink().status(); }

    std::string notice() const override {
        if (backend() == linux_keys::Backend::Disabled) return uinput::withMissingStep(linux_keys::uinputNotice());
        if (backend() == linux_keys::Backend::XTest) return uinput::withMissingStep(linux_keys::xtestOnWaylandNotice());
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
    LinuxPort port_;
    KeyboardState keyboardState_{};
    bool inShift_ = false;
    bool noticeGiven_ = false;
};

}  // namespace

std::unique_ptr<LinuxInput> createLinuxInput(LinuxInputOptions options) {
    return std::make_unique<LinuxInputImpl>(std::move(options));
}

}  // namespace korvanta::platform
