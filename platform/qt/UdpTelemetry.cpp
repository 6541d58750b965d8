#include "platform/qt/UdpTelemetry.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <QSocketNotifier>

#include <array>
#include <chrono>
#include <optional>

namespace korvanta::platform {

namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
int lastError() { return WSAGetLastError(); }
void closeSocket(Socket s) { ::closesocket(s); }
constexpr int kInUse = WSAEADDRINUSE;
constexpr int kNotHere = WSAEADDRNOTAVAIL;
constexpr int kDenied = WSAEACCES;
bool interrupted(int e) { return e == WSAEINTR; }
std::string errorText(int e) { return "Winsock-Fehler " + std::to_string(e); }

// Winsock wants one WSAStartup per process before any call; Qt Network is not there to do it.
bool winsockReady() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
int lastError() { return errno; }
void closeSocket(Socket s) { ::close(s); }
constexpr int kInUse = EADDRINUSE;
constexpr int kNotHere = EADDRNOTAVAIL;
constexpr int kDenied = EACCES;
bool interrupted(int e) { return e == EINTR; }
std::string errorText(int e) { return std::strerror(e); }
#endif

struct Sender {
    std::uint32_t address = 0;  // network order, as the socket gives it
    std::uint16_t port = 0;
    bool operator==(const Sender&) const = default;
};

// A reason that says the packet is a real one of the format, only without a gear now.
bool saysSomething(const telemetry::Reading& r) {
    return r.ok() || r.reason() == telemetry::Reason::noGear || r.reason() == telemetry::Reason::notDriving;
}

std::string portText(std::uint16_t port) { return std::to_string(port); }

}  // namespace

struct UdpTelemetry::Impl {
    std::function<void(GameGear)> gear;
    ErrorHandler onError;
    telemetry::Format format = telemetry::Format::outGauge;
    Socket socket = kNoSocket;
    std::uint16_t boundPort = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    bool reading = false;  // inside readAll: the notifier may not be deleted at once
    Stats stats;
    bool held = false;
    Sender holder;
    Clock::time_point heardFromHolder;

    void close() {
        if (notifier) {
            notifier->setEnabled(false);
            if (reading) notifier.release()->deleteLater();
            notifier.reset();
        }
        if (socket != kNoSocket) closeSocket(socket);
        socket = kNoSocket;
        boundPort = 0;
        held = false;
    }

    // One datagram into `buffer`: its sender and its real length (above the buffer's size when it
    // did not fit). False when nothing more is waiting, or on an error the next wake-up sees again.
    bool receive(std::uint8_t* buffer, std::size_t size, sockaddr_in& from, std::size_t& length) {
        for (;;) {
#ifdef _WIN32
            int fromLength = sizeof from;
            const int got = ::recvfrom(socket, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 0 && lastError() == WSAEMSGSIZE) {  // cut short: too long for any format
                length = size + 1;
                return true;
            }
#else
            socklen_t fromLength = sizeof from;
            // MSG_TRUNC: the datagram's real length, also when it did not fit.
            const ssize_t got = ::recvfrom(socket, buffer, size, MSG_TRUNC | MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
#endif
            if (got >= 0) {
                length = static_cast<std::size_t>(got);
                return true;
            }
            if (!interrupted(lastError())) return false;
        }
    }

    void readAll() {
        reading = true;
        ++stats.wakeUps;
        std::optional<GameGear> last;
        std::array<std::uint8_t, telemetry::kLongestPacket + 1> buffer;
        for (int n = 0; n < kMaxPerWakeUp && socket != kNoSocket; ++n) {
            sockaddr_in from{};
            std::size_t length = 0;
            if (!receive(buffer.data(), buffer.size(), from, length)) break;  // nothing more waiting
            const Sender sender{from.sin_addr.s_addr, from.sin_port};
            const auto now = Clock::now();
            if (held && !(sender == holder)) {
                if (now - heardFromHolder < std::chrono::milliseconds(kSenderHoldMs)) {
                    ++stats.otherSender;
                    continue;
                }
                held = false;  // the holder went quiet: the port is free for whoever sends now
            }
            const telemetry::Reading r =
                length > telemetry::kLongestPacket
                    ? telemetry::Reading::ignored(telemetry::Reason::wrongLength)
                    : telemetry::parse(format, telemetry::Packet(buffer.data(), length));
            stats.packets.add(r);
            if (!saysSomething(r)) continue;
            if (!held && r.ok()) {
                held = true;
                holder = sender;
            }
            if (held && sender == holder) heardFromHolder = now;
            if (r.ok()) last = r.gear();
        }
        if (last) {
            ++stats.handedOn;
            runGuarded(onError, [&] { gear(*last); });  // may stop or restart the listener
        }
        reading = false;
    }
};

UdpTelemetry::UdpTelemetry(std::function<void(GameGear)> gear, ErrorHandler onError)
    : impl_(std::make_unique<Impl>()) {
    impl_->gear = std::move(gear);
    impl_->onError = std::move(onError);
}

UdpTelemetry::~UdpTelemetry() {
    impl_->reading = false;  // the event loop is not inside readAll while we are destroyed
    impl_->close();
}

std::string UdpTelemetry::start(telemetry::Format format, std::uint16_t port, const std::string& address) {
    impl_->close();
    impl_->stats = {};
    impl_->format = format;

    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
#ifdef _WIN32
    if (!winsockReady()) return "Windows-Netzwerk (Winsock) lässt sich nicht starten.";
#endif
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
        return "„" + address + "“ ist keine IPv4-Adresse; 127.0.0.1 ist die übliche.";

#ifdef _WIN32
    Socket s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
#else
    Socket s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
#endif
    if (s == kNoSocket) return "Kein UDP-Socket: " + errorText(lastError());
#ifdef _WIN32
    // No other program may bind the same port beside us (Windows lets a second one in otherwise).
    BOOL exclusive = TRUE;
    u_long nonBlocking = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                     sizeof exclusive) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        const int e = lastError();
        closeSocket(s);
        return "UDP-Socket lässt sich nicht einrichten: " + errorText(e);
    }
#endif
    // No SO_REUSEADDR: a port another program holds must fail here, not share the packets.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        const int e = lastError();
        closeSocket(s);
        if (e == kInUse)
            return "Port " + portText(port) + " ist schon belegt: ein anderes Programm empfängt dort "
                   "bereits (etwa ein Telemetrie-Werkzeug oder ein zweites Korvanta). Dieses Programm "
                   "beenden oder hier und im Spiel denselben anderen Port eintragen.";
        if (e == kNotHere)
            return "Die Adresse " + address + " gehört zu keinem Netzwerkanschluss dieses PCs.";
        if (e == kDenied)
            return "Port " + portText(port) + " darf Korvanta nicht öffnen (vom System reserviert); "
                   "hier und im Spiel einen anderen Port eintragen.";
        return "Port " + portText(port) + " lässt sich nicht öffnen: " + errorText(e);
    }
    sockaddr_in bound{};
#ifdef _WIN32
    int boundLength = sizeof bound;
#else
    socklen_t boundLength = sizeof bound;
#endif
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        const int e = lastError();
        closeSocket(s);
        return "Port " + portText(port) + " lässt sich nicht öffnen: " + errorText(e);
    }
    impl_->socket = s;
    impl_->boundPort = ntohs(bound.sin_port);
    impl_->notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(s), QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [impl = impl_.get()] { impl->readAll(); });
    return {};
}

void UdpTelemetry::stop() { impl_->close(); }

bool UdpTelemetry::listening() const { return impl_->socket != kNoSocket; }

std::uint16_t UdpTelemetry::port() const { return impl_->boundPort; }

const UdpTelemetry::Stats& UdpTelemetry::stats() const { return impl_->stats; }

}  // namespace korvanta::platform
