#pragma once
// The game's telemetry: UDP sockets watched by the event loop's own notifiers (no thread, no
// polling), bound to 127.0.0.1 unless the player typed another address. Each wake-up reads every
// datagram waiting on that socket (at most kMaxPerWakeUp, then the event loop runs and wakes it
// again), reads each with its format and hands on the last good gear of the batch once, and the
// car's number of gears when it changed. A flood costs a read and a parse per datagram and one
// hand-on per wake-up.
//
// One format on one port, or "Automatisch": every known format's default port at once, each packet
// recognised by the table of formats (telemetry/Formats.h); a port another program holds is named
// and the others still listen. Assetto Corsa sends only after a handshake at its own port: the
// listener asks only while that format is chosen, or, with "Automatisch", while something holds the
// game's port (the game runs), and takes its leave when it stops.
//
// The first sender of a good packet holds the listener: packets from any other address, port or
// socket are counted and ignored until it has sent nothing usable for kSenderHoldMs (a second
// game, a stray tool). Stopped, nothing is read and every port is free again.
//
// Plain sockets rather than Qt Network, which the Windows build of Qt here leaves out: BSD sockets
// on Linux, Winsock on Windows, each call's result checked.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/GameGear.h"
#include "platform/qt/QtTimer.h"
#include "telemetry/Formats.h"

namespace korvanta::platform {

class UdpTelemetry {
public:
    static constexpr int kMaxPerWakeUp = 256;
    static constexpr int kSenderHoldMs = 1000;
    // Assetto Corsa: a handshake not answered within this is counted and asked again; car updates
    // that stop for this long start a new handshake. "Automatisch" looks this often whether the
    // game's port is held, and gives up on a holder that leaves kAsksBeforeGivingUp unanswered.
    static constexpr int kAskEveryMs = 2000;
    static constexpr int kAsksBeforeGivingUp = 3;

    struct Stats {
        telemetry::Counts packets;        // datagrams of the sender that holds the listener, by outcome
        std::uint64_t otherSender = 0;    // datagrams from another sender, ignored unread
        std::uint64_t wakeUps = 0;        // times the event loop woke the listener
        std::uint64_t handedOn = 0;       // times a gear was handed on (at most once per wake-up)
        std::uint64_t unanswered = 0;     // handshakes the game did not answer in kAskEveryMs
    };

    // `gear` runs on the UI thread after a wake-up that read at least one good packet, with the
    // last good gear of that batch; an error it throws goes to `onError` (runGuarded). It may stop
    // or restart the listener, not destroy it.
    UdpTelemetry(std::function<void(GameGear)> gear, ErrorHandler onError);
    ~UdpTelemetry();
    UdpTelemetry(const UdpTelemetry&) = delete;
    UdpTelemetry& operator=(const UdpTelemetry&) = delete;

    // After a hand-on whose packets told the car's forward gears differently from before (0: the
    // format no longer tells it); before the gear's hand-on of the same batch.
    void setOnCarGears(std::function<void(int gears)> carGears);

    // Listens for `format` on address:port, the address as typed (an IPv4 address); for a format
    // that asks the game, address:port is the game's. Stops what listened before and clears the
    // counts. Returns an empty string when it listens, else a German sentence for the window, and
    // then nothing listens. Port 0 takes any free port (tests).
    std::string start(telemetry::Format format, std::uint16_t port,
                      const std::string& address = telemetry::kDefaultAddress);
    // "Automatisch": every default port of the table on 127.0.0.1. Returns an empty string when
    // all listen, else a German sentence naming the ports that do not; the others listen.
    std::string startAutomatic();
    // For "Automatisch": a default port mapped to the port used instead (tests and benchmarks
    // beside whatever holds the real ports; 0: any free). Applies from the next start.
    using PortMap = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
    void setAutomaticPorts(PortMap ports);
    // Closes every socket (leaving Assetto Corsa first): nothing is read any more. Safe from
    // inside the gear callback.
    void stop();
    bool listening() const;
    bool automatic() const;
    // The port it listens on (the game's port for a format that asks the game); 0 when it does
    // not. With "Automatisch", the first one.
    std::uint16_t port() const;
    // With "Automatisch": the port used for that default port; 0 when it does not listen there.
    std::uint16_t portFor(std::uint16_t defaultPort) const;
    // The format of the packets that last held the listener; none before the first good packet.
    std::optional<telemetry::Format> heard() const;
    // The car's forward gears as last handed on; 0: not told.
    int carGears() const;
    const Stats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvanta::platform
