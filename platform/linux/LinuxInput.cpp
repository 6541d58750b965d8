#include "platform/linux/LinuxInput.h"

#include <map>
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
          sink_(options.sink ? std::move(options.sink) : linux_keys::openKeySink(options.backend, options.display)),
          releaseTimer_(std::move(options.releaseTimer)) {
        if (releaseTimer_) releaseTimer_->setOnTimer([this] { releaseWaitingKeys(); });
    }

    ~LinuxInputImpl() override { releaseHeldKeys(); }

    void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) override {
        const auto stroke = linux_keys::strokeFor(vk, scan, flags);
        if (!stroke) return;
        if (stroke->down)
            press(*stroke);
        else
            release(*stroke);
    }

    void beginShift() override { inShift_ = true; }

    void endShift() override {
        inShift_ = false;
        pressedInShift_.clear();
        for (const auto& [code, scan] : std::exchange(heldBack_, {})) releaseWhenPressLongEnough(code, scan);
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
        heldBack_.clear();
        while (!held_.empty()) {
            const std::uint16_t code = held_.begin()->first;
            sendRelease(code, linux_keys::scanForCode(code));
        }
    }

    std::vector<std::uint16_t> heldKeys() const override {
        std::vector<std::uint16_t> codes;
        for (const auto& entry : held_) codes.push_back(entry.first);
        return codes;
    }

private:
    void press(const KeyStroke& stroke) {
        if (inShift_ && pressedInShift_.contains(stroke.code)) {
            heldBack_.erase(stroke.code);  // pressed again after a method's release: stays down
            return;
        }
        if (held_.contains(stroke.code)) {
            if (!inShift_) return;  // already down
            // Held from an earlier shift: this shift must still arrive as a new press.
            sink_->send(KeyStroke{stroke.code, linux_keys::scanForCode(stroke.code), false});
            waiting_.erase(stroke.code);
            stopReleaseTimerWhenNoneWaits();  // a full period for the new press
        } else {
            sink_->holdBegins(stroke.code);
        }
        sink_->send(stroke);
        held_[stroke.code] = clock_->GetTickCount();
        if (inShift_) pressedInShift_.insert(stroke.code);
    }

    void release(const KeyStroke& stroke) {
        if (!held_.contains(stroke.code)) return;  // already up
        if (inShift_)
            heldBack_[stroke.code] = stroke.scan;  // the last release of the shift is the one that counts
        else
            sendRelease(stroke.code, stroke.scan);
    }

    bool pressedLongEnough(std::uint16_t code) const {
        return static_cast<std::uint32_t>(clock_->GetTickCount() - held_.at(code)) >= kShortestPressMs;
    }

    void releaseWhenPressLongEnough(std::uint16_t code, std::uint8_t scan) {
        if (!releaseTimer_ || pressedLongEnough(code)) {
            sendRelease(code, scan);
            return;
        }
        waiting_[code] = scan;
        releaseTimer_->setEnabled(true);
    }

    void releaseWaitingKeys() {
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            const auto [code, scan] = *it++;
            if (pressedLongEnough(code)) sendRelease(code, scan);
        }
        stopReleaseTimerWhenNoneWaits();
    }

    void sendRelease(std::uint16_t code, std::uint8_t scan) {
        sink_->send(KeyStroke{code, scan, false});
        held_.erase(code);
        waiting_.erase(code);
        sink_->holdEnds(code);
        stopReleaseTimerWhenNoneWaits();
    }

    void stopReleaseTimerWhenNoneWaits() {
        if (waiting_.empty() && releaseTimer_) releaseTimer_->setEnabled(false);
    }

    Clock* clock_;
    MessageDelivery deliver_;
    std::shared_ptr<linux_keys::KeySink> sink_;
    std::unique_ptr<Timer> releaseTimer_;
    std::map<std::uint16_t, std::uint32_t> held_;          // keys down at the host: tick of their press
    std::map<std::uint16_t, std::uint8_t> heldBack_;       // released in this shift: scan of the last release
    std::map<std::uint16_t, std::uint8_t> waiting_;        // released once down kShortestPressMs
    std::set<std::uint16_t> pressedInShift_;
    bool inShift_ = false;
    KeyboardState keyboardState_{};
    bool noticeGiven_ = false;
};

}  // namespace

std::unique_ptr<LinuxInput> createLinuxInput(LinuxInputOptions options) {
    return std::make_unique<LinuxInputImpl>(std::move(options));
}

}  // namespace korvanta::platform
