#pragma once
// The game's telemetry: a UDP socket watched by the event loop's own notifier (no thread, no
// timer, no polling), bound to 127.0.0.1 unless the player typed another address. Each wake-up
// reads every datagram waiting (at most kMaxPerWakeUp, then the event loop runs and wakes it
// again), parses each with the chosen format and hands on the last good gear of the batch once.
// A flood costs a read and a parse per datagram and one hand-on per wake-up.
//
// The first sender of a good packet holds the port: packets from any other address or port are
// counted and ignored until it has sent nothing usable for kSenderHoldMs (a second game, a stray
// tool). Stopped, nothing is read and the port is free again.
//
// Plain sockets rather than Qt Network, which the Windows build of Qt here leaves out: BSD sockets
// on Linux, Winsock on Windows, each call's result checked.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/GameGear.h"
#include "platform/qt/QtTimer.h"
#include "telemetry/Formats.h"

namespace korvanta::platform {

class UdpTelemetry {
public:
    static constexpr int kMaxPerWakeUp = 256;
    static constexpr int kSenderHoldMs = 1000;

    struct Stats {
        telemetry::Counts packets;        // datagrams of the sender that holds the port, by outcome
        std::uint64_t otherSender = 0;    // datagrams from another sender, ignored unread
        std::uint64_t wakeUps = 0;        // times the event loop woke the listener
        std::uint64_t handedOn = 0;       // times a gear was handed on (at most once per wake-up)
    };

    // `gear` runs on the UI thread after a wake-up that read at least one good packet, with the
    // last good gear of that batch; an error it throws goes to `onError` (runGuarded). It may stop
    // or restart the listener, not destroy it.
    UdpTelemetry(std::function<void(GameGear)> gear, ErrorHandler onError);
    ~UdpTelemetry();
    UdpTelemetry(const UdpTelemetry&) = delete;
    UdpTelemetry& operator=(const UdpTelemetry&) = delete;

    // Listens for `format` on address:port, the address as typed (an IPv4 address). Stops what
    // listened before and clears the counts. Returns an empty string when it listens, else a German
    // sentence for the window, and then nothing listens. Port 0 takes any free port (tests).
    std::string start(telemetry::Format format, std::uint16_t port,
                      const std::string& address = telemetry::kDefaultAddress);
    // Closes the socket: nothing is read any more. Safe from inside the gear callback.
    void stop();
    bool listening() const;
    // The port it listens on; 0 when it does not.
    std::uint16_t port() const;
    const Stats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvanta::platform
