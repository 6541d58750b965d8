#include "output/OneKeyboard.h"

#include <utility>

namespace korvanta {

OneKeyboard::OneKeyboard(KeyboardPort& port, platform::Clock& clock, std::unique_ptr<Timer> timer)
    : port_(port), clock_(clock), timer_(std::move(timer)) {
    if (timer_) timer_->setOnTimer([this] {
            releaseWaitingKeys();
            runQueue();
        });
}

OneKeyboard::~OneKeyboard() { releaseHeldKeys(); }

void OneKeyboard::keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags) {
    const auto stroke = port_.strokeFor(vk, scan, flags);
    if (!stroke) return;
    queue_.push_back({Step::Kind::stroke, *stroke});
    runQueue();
}

void OneKeyboard::beginShift(std::uint8_t vk) {
    queue_.push_back({Step::Kind::begin, {}, vk});
    runQueue();
}

void OneKeyboard::endShift() {
    queue_.push_back({Step::Kind::end});
    runQueue();
}

void OneKeyboard::releaseHeldKeys() {
    queue_.clear();
    pauseEnd_.reset();
    inShift_ = false;
    pressedInShift_.clear();
    heldBack_.clear();
    while (!down_.empty()) letGo(down_.begin()->first);
    armTimer();
}

std::vector<std::uint16_t> OneKeyboard::heldKeys() const {
    std::vector<std::uint16_t> codes;
    for (const auto& entry : down_) codes.push_back(entry.first);
    return codes;
}

void OneKeyboard::runQueue() {
    if (running_) return;  // a step that sleeps (no timer) may come back here through the port
    running_ = true;
    while (!queue_.empty() && run(queue_.front())) queue_.pop_front();
    running_ = false;
    armTimer();
}

bool OneKeyboard::run(const Step& step) {
    switch (step.kind) {
    case Step::Kind::begin:
        inShift_ = true;
        shiftVk_ = step.vk;
        return true;
    case Step::Kind::end:
        inShift_ = false;
        shiftVk_ = 0;
        pressedInShift_.clear();
        for (const auto& [code, scan] : std::exchange(heldBack_, {})) releaseWhenPressLongEnough(code, scan);
        return true;
    case Step::Kind::stroke:
        if (step.stroke.down) return press(step.stroke);
        release(step.stroke);
        return true;
    case Step::Kind::wait:
        if (!reached(step.until)) return false;
        if (pauseEnd_ == step.until) pauseEnd_.reset();  // the last pause is over
        return true;
    }
    return true;
}

// Answers false while the press must wait; it is asked again, with nothing changed meanwhile
// but the time, until it goes out.
bool OneKeyboard::press(const KeyStroke& stroke) {
    const std::uint16_t code = stroke.code;
    if (inShift_ && pressedInShift_.contains(code)) {
        heldBack_.erase(code);  // pressed again after a method's release: stays down
        return true;
    }
    // The chosen key, left down by an earlier shift under another code (the layout changed since):
    // that key is let go, so that exactly what was pressed is released.
    if (inShift_ && shiftVk_ != 0)
        for (auto it = down_.begin(); it != down_.end();) {
            const auto [other, held] = *it++;
            if (other == code || held.vk != shiftVk_ || pressedInShift_.contains(other)) continue;
            if (!reached(held.since + kShortestPressMs)) return false;
            letGo(other);
        }
    if (const auto held = down_.find(code); held != down_.end()) {
        if (!inShift_) return true;  // already down
        // Down from an earlier shift: this shift must still arrive as a press of its own.
        if (!reached(held->second.since + kShortestPressMs)) return false;
        letGo(code);
    }
    if (const auto up = upSince_.find(code); up != upSince_.end() && !reached(up->second + kShortestGapMs))
        return false;
    if (lastPress_ && !reached(*lastPress_ + kShortestGapMs)) return false;
    upSince_.erase(code);
    port_.holdBegins(code);
    port_.send(stroke);
    lastPress_ = clock_.GetTickCount();
    down_[code] = Down{*lastPress_, port_.scanFor(code), inShift_ ? shiftVk_ : std::uint8_t{0}};
    if (inShift_) pressedInShift_.insert(code);
    return true;
}

void OneKeyboard::release(const KeyStroke& stroke) {
    // Already up, or on its way.
    if (!down_.contains(stroke.code) || waitingRelease_.contains(stroke.code)) return;
    if (inShift_)
        heldBack_[stroke.code] = stroke.scan;  // the last release of the shift is the one that counts
    else
        sendRelease(stroke.code, stroke.scan);
}

void OneKeyboard::releaseWhenPressLongEnough(std::uint16_t code, std::uint8_t scan) {
    const auto pressed = static_cast<std::uint32_t>(clock_.GetTickCount() - down_.at(code).since);
    if (!timer_ || pressed >= kShortestPressMs) {
        sendRelease(code, scan);
        return;
    }
    waitingRelease_[code] = scan;
}

void OneKeyboard::releaseWaitingKeys() {
    const std::uint32_t now = clock_.GetTickCount();
    for (auto it = waitingRelease_.begin(); it != waitingRelease_.end();) {
        const auto [code, scan] = *it++;
        if (static_cast<std::uint32_t>(now - down_.at(code).since) >= kShortestPressMs) sendRelease(code, scan);
    }
}

void OneKeyboard::letGo(std::uint16_t code) { sendRelease(code, down_.at(code).scan); }

void OneKeyboard::sendRelease(std::uint16_t code, std::uint8_t scan) {
    port_.send(KeyStroke{code, scan, false});
    down_.erase(code);
    waitingRelease_.erase(code);
    heldBack_.erase(code);
    upSince_[code] = clock_.GetTickCount();
    port_.holdEnds(code);
}

void OneKeyboard::pause(unsigned ms) {
    // A shift that comes while an earlier pause runs waits for that pause, as it did when a pause
    // held the thread: its own pause begins where the earlier one ends.
    std::uint32_t from = clock_.GetTickCount();
    if (pauseEnd_ && static_cast<std::int32_t>(*pauseEnd_ - from) > 0) from = *pauseEnd_;
    pauseEnd_ = from + ms;
    queue_.push_back({Step::Kind::wait, {}, 0, *pauseEnd_});
    runQueue();
}

bool OneKeyboard::reached(std::uint32_t tick) {
    const auto ahead = static_cast<std::int32_t>(tick - clock_.GetTickCount());
    if (ahead <= 0) return true;
    if (timer_) return false;
    clock_.Sleep(static_cast<unsigned>(ahead));
    return true;
}

void OneKeyboard::armTimer() {
    if (timer_) timer_->setEnabled(!queue_.empty() || !waitingRelease_.empty());
}

}  // namespace korvanta
