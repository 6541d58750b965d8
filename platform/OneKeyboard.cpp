#include "platform/OneKeyboard.h"

#include <utility>

#include "core/GearModel.h"

namespace korvanta::platform {

// A skipped-gear move must never wait inside a shift for the press or the gap of the one before.
static_assert(kSkippedGearPauseMs >= static_cast<int>(kShortestPressMs + kShortestGapMs));

OneKeyboard::OneKeyboard(KeyboardPort& port, Clock& clock, std::unique_ptr<Timer> releaseTimer)
    : port_(port), clock_(clock), releaseTimer_(std::move(releaseTimer)) {
    if (releaseTimer_) releaseTimer_->setOnTimer([this] { releaseWaitingKeys(); });
}

OneKeyboard::~OneKeyboard() { releaseHeldKeys(); }

void OneKeyboard::keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) {
    const auto stroke = port_.strokeFor(vk, scan, flags);
    if (!stroke) return;
    if (stroke->down)
        press(*stroke);
    else
        release(*stroke);
}

void OneKeyboard::beginShift() { inShift_ = true; }

void OneKeyboard::endShift() {
    inShift_ = false;
    pressedInShift_.clear();
    for (const auto& [code, scan] : std::exchange(heldBack_, {})) releaseWhenPressLongEnough(code, scan);
}

void OneKeyboard::releaseHeldKeys() {
    heldBack_.clear();
    while (!down_.empty()) {
        const std::uint16_t code = down_.begin()->first;
        sendRelease(code, port_.scanFor(code));
    }
}

std::vector<std::uint16_t> OneKeyboard::heldKeys() const {
    std::vector<std::uint16_t> codes;
    for (const auto& entry : down_) codes.push_back(entry.first);
    return codes;
}

void OneKeyboard::press(const KeyStroke& stroke) {
    const std::uint16_t code = stroke.code;
    if (inShift_ && pressedInShift_.contains(code)) {
        heldBack_.erase(code);  // pressed again after a method's release: stays down
        return;
    }
    if (down_.contains(code)) {
        if (!inShift_) return;  // already down
        // Down from an earlier shift: this shift must still arrive as a press of its own.
        heldBack_.erase(code);
        sleepUntil(down_.at(code) + kShortestPressMs);
        sendRelease(code, port_.scanFor(code));
    }
    if (const auto up = upSince_.find(code); up != upSince_.end()) {
        sleepUntil(up->second + kShortestGapMs);
        upSince_.erase(up);
    }
    if (lastPress_) sleepUntil(*lastPress_ + kShortestGapMs);
    port_.holdBegins(code);
    port_.send(stroke);
    lastPress_ = clock_.GetTickCount();
    down_[code] = *lastPress_;
    if (inShift_) pressedInShift_.insert(code);
}

void OneKeyboard::release(const KeyStroke& stroke) {
    if (!down_.contains(stroke.code) || waiting_.contains(stroke.code)) return;  // already up, or on its way
    if (inShift_)
        heldBack_[stroke.code] = stroke.scan;  // the last release of the shift is the one that counts
    else
        sendRelease(stroke.code, stroke.scan);
}

void OneKeyboard::releaseWhenPressLongEnough(std::uint16_t code, std::uint8_t scan) {
    const auto pressed = static_cast<std::uint32_t>(clock_.GetTickCount() - down_.at(code));
    if (!releaseTimer_ || pressed >= kShortestPressMs) {
        sendRelease(code, scan);
        return;
    }
    waiting_[code] = scan;
    releaseTimer_->setEnabled(true);
}

void OneKeyboard::releaseWaitingKeys() {
    const std::uint32_t now = clock_.GetTickCount();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const auto [code, scan] = *it++;
        if (static_cast<std::uint32_t>(now - down_.at(code)) >= kShortestPressMs) sendRelease(code, scan);
    }
    stopReleaseTimerWhenNoneWaits();
}

void OneKeyboard::sendRelease(std::uint16_t code, std::uint8_t scan) {
    port_.send(KeyStroke{code, scan, false});
    down_.erase(code);
    waiting_.erase(code);
    heldBack_.erase(code);
    upSince_[code] = clock_.GetTickCount();
    port_.holdEnds(code);
    stopReleaseTimerWhenNoneWaits();
}

// Blocks the UI thread, as the message method's 100 ms do; only when a press would follow the
// last press, or its key's release, sooner than a frame can see.
void OneKeyboard::sleepUntil(std::uint32_t tick) {
    const auto ahead = static_cast<std::int32_t>(tick - clock_.GetTickCount());
    if (ahead > 0) clock_.Sleep(static_cast<unsigned>(ahead));
}

void OneKeyboard::stopReleaseTimerWhenNoneWaits() {
    if (waiting_.empty() && releaseTimer_) releaseTimer_->setEnabled(false);
}

}  // namespace korvanta::platform
