/*
 * Support for the hardening tests: it counts exceptions instead of letting them end a test,
 * snapshots the process's open descriptors, and checks recorded key calls for balance. Timers made
 * through the factory run their handlers inside the same guard that tests use for direct commands,
 * adding to one error count. The ledger takes calls in recorded order, since whether a release is
 * allowed depends on the pause or message before it.
 */
#include "tests/hardening/Harness.h"

#include <dirent.h>
#include <unistd.h>

#include <exception>
#include <sstream>

#include "platform/InputApi.h"

namespace korvanta::test {

namespace {

class GuardedTimer final : public Timer {
public:
    GuardedTimer(std::unique_ptr<Timer> inner, int& errors) : inner_(std::move(inner)), errors_(errors) {}
    void setEnabled(bool on) override { inner_->setEnabled(on); }
    bool enabled() const override { return inner_->enabled(); }
    int interval() const override { return inner_->interval(); }
    void setOnTimer(std::function<void()> handler) override {
        // The handler captures this wrapper, which owns the inner timer holding it, so the wrapper
        // must stay at one address.
        inner_->setOnTimer([this, handler = std::move(handler)] { guarded(errors_, handler); });
    }

private:
    std::unique_ptr<Timer> inner_;
    int& errors_;
};

}  // namespace

std::unique_ptr<Timer> GuardedTimers::createTimer(int intervalMs, bool enabled) {
    return std::make_unique<GuardedTimer>(inner_.createTimer(intervalMs, enabled), errors);
}

// Only exceptions derived from std::exception are counted; anything else still propagates.
void guarded(int& errors, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception&) {
        ++errors;
    }
}

std::map<int, std::string> openDescriptors() {
    std::map<int, std::string> out;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return out;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        // The listing's own descriptor is skipped, so a snapshot shows only what was open before
        // the call.
        if (fd == own) continue;
        char target[512];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        // readlink adds no terminator, hence the explicit length; an unreadable link still keeps
        // its descriptor in the map.
        out[fd] = n >= 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
    }
    closedir(dir);
    return out;
}

namespace {
// The Linux key code the host gets: virtual keys by the backend's table, scan-only as itself.
unsigned keyCode(const InputCall& call) {
    // Both forms of a key must share one code: VK_F4 and a scan-only 0x3E both give 62, so either
    // can release the other.
    switch (call.vk) {
    case 0: return call.scan;
    case platform::VK_F4: return 62;
    case platform::VK_F3: return 61;
    default: return 0x1000 + call.vk;  // no other key is ever sent; keep it apart
    }
}
}  // namespace

bool KeyLedger::specifiedUnmatchedRelease(const InputCall& call) const {
    if (!(call.flags & platform::KEYEVENTF_KEYUP)) return false;
    return call.vk == 0 || afterMessagePause;
}

void KeyLedger::apply(const InputCall& call) {
    // The message step's releases follow its 100 ms pause and end with its key-up messages.
    if (call.op == InputOp::Sleep) afterMessagePause = true;
    // The first message after the pause closes the window for unmatched virtual-key releases;
    // scan-only ones are accepted at any time.
    if (call.op == InputOp::SendMessageW) afterMessagePause = false;
    if (call.op != InputOp::keybd_event) return;
    const unsigned code = keyCode(call);
    if (call.flags & platform::KEYEVENTF_KEYUP) {
        if (!down[code] && !specifiedUnmatchedRelease(call)) {
            std::ostringstream why;
            PrintTo(call, &why);
            faults.push_back("release of a key nobody pressed: " + why.str());
        }
        down[code] = false;
    } else {
        down[code] = true;
    }
}

std::vector<unsigned> KeyLedger::held() const {
    std::vector<unsigned> out;
    for (const auto& [code, isDown] : down)
        if (isDown) out.push_back(code);
    return out;
}

}  // namespace korvanta::test
