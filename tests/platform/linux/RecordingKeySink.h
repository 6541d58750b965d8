#pragma once
// A KeySink that records what LinuxInput asks of it, in order.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/KeySink.h"

namespace korvanta::test {

class RecordingKeySink final : public platform::linux_keys::KeySink {
public:
    enum class Kind { Send, HoldBegins, HoldEnds };
    struct Call {
        Kind kind;
        std::uint16_t code;
        std::uint8_t scan = 0;  // Send only
        bool down = false;      // Send only
        friend bool operator==(const Call&, const Call&) = default;
    };

    explicit RecordingKeySink(platform::linux_keys::Backend backend = platform::linux_keys::Backend::XTest)
        : backend_(backend) {}

    void send(const platform::linux_keys::KeyStroke& s) override { calls.push_back({Kind::Send, s.code, s.scan, s.down}); }
    void holdBegins(std::uint16_t code) override { calls.push_back({Kind::HoldBegins, code}); }
    void holdEnds(std::uint16_t code) override { calls.push_back({Kind::HoldEnds, code}); }
    platform::linux_keys::Backend backend() const override { return backend_; }
    std::string status() const override { return "recording"; }

    std::vector<Call> calls;

private:
    platform::linux_keys::Backend backend_;
};

inline RecordingKeySink::Call press(std::uint16_t code, std::uint8_t scan) {
    return {RecordingKeySink::Kind::Send, code, scan, true};
}
inline RecordingKeySink::Call release(std::uint16_t code, std::uint8_t scan) {
    return {RecordingKeySink::Kind::Send, code, scan, false};
}
inline RecordingKeySink::Call holdBegins(std::uint16_t code) { return {RecordingKeySink::Kind::HoldBegins, code}; }
inline RecordingKeySink::Call holdEnds(std::uint16_t code) { return {RecordingKeySink::Kind::HoldEnds, code}; }

}  // namespace korvanta::test
