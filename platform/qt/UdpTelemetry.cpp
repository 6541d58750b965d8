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
#include <QTimer>

#include <array>
#include <chrono>

namespace korvanta::platform {

namespace {

using Clock = std::chrono::steady_clock;
using telemetry::Format;
using telemetry::Transport;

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

// A UDP socket, non-blocking and close-on-exec; kNoSocket and the error text when it fails.
Socket openUdp(std::string& problem) {
#ifdef _WIN32
    if (!winsockReady()) {
        problem = "Windows-Netzwerk (Winsock) lässt sich nicht starten.";
        return kNoSocket;
    }
    Socket s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
#else
    Socket s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
#endif
    if (s == kNoSocket) {
        problem = "Kein UDP-Socket: " + errorText(lastError());
        return kNoSocket;
    }
#ifdef _WIN32
    // No other program may bind the same port beside us (Windows lets a second one in otherwise).
    BOOL exclusive = TRUE;
    u_long nonBlocking = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                     sizeof exclusive) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        problem = "UDP-Socket lässt sich nicht einrichten: " + errorText(lastError());
        closeSocket(s);
        return kNoSocket;
    }
#endif
    return s;
}

sockaddr_in addressOf(std::uint32_t networkAddress, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = networkAddress;
    return a;
}

std::uint16_t boundPortOf(Socket s) {
    sockaddr_in bound{};
#ifdef _WIN32
    int length = sizeof bound;
#else
    socklen_t length = sizeof bound;
#endif
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    return ntohs(bound.sin_port);
}

// Binds `s` to where; on failure the German sentence for the window (and `inUse` for a port held).
std::string bindTo(Socket s, const sockaddr_in& where, const std::string& address, bool* inUse = nullptr) {
    // No SO_REUSEADDR: a port another program holds must fail here, not share the packets.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) return {};
    const int e = lastError();
    const std::uint16_t port = ntohs(where.sin_port);
    if (inUse) *inUse = e == kInUse;
    if (e == kInUse)
        return "Port " + portText(port) + " ist schon belegt: ein anderes Programm empfängt dort "
               "bereits (etwa ein Telemetrie-Werkzeug oder ein zweites Korvanta). Dieses Programm "
               "beenden oder hier und im Spiel denselben anderen Port eintragen.";
    if (e == kNotHere) return "Die Adresse " + address + " gehört zu keinem Netzwerkanschluss dieses PCs.";
    if (e == kDenied)
        return "Port " + portText(port) + " darf Korvanta nicht öffnen (vom System reserviert); "
               "hier und im Spiel einen anderen Port eintragen.";
    return "Port " + portText(port) + " lässt sich nicht öffnen: " + errorText(e);
}

}  // namespace

struct UdpTelemetry::Impl {
    // One socket: where packets of some formats arrive.
    struct Listen {
        Socket socket = kNoSocket;
        std::uint16_t defaultPort = 0;  // the table's port it stands for: which rows it asks
        std::uint16_t boundPort = 0;
        bool asksGame = false;          // Assetto Corsa's: connected to the game's port
        std::unique_ptr<QSocketNotifier> notifier;
    };

    // Assetto Corsa's handshake. Invariant: `asked` and `subscribed` only while `game` is open;
    // `subscribed` only after the game answered the last handshake.
    struct Game {
        int listen = -1;                // index into listens; -1: no session
        std::uint32_t address = 0;      // the game's, network order
        std::uint16_t port = 0;
        bool asked = false;             // a handshake went out and has no answer yet
        bool subscribed = false;
        int unansweredInRow = 0;
        Clock::time_point lastHeard;
    };

    std::function<void(GameGear)> gear;
    std::function<void(int)> onCarGears;
    ErrorHandler onError;
    bool automatic = false;
    Format format = Format::outGauge;  // when not automatic
    std::vector<Listen> listens;
    Game game;
    PortMap portMap;
    bool gaveUpOnGame = false;         // "Automatisch": the holder of the game's port did not answer
    std::unique_ptr<QTimer> asker;     // the handshake's and the game port's look, while it matters
    int reading = 0;                   // inside readAll: notifiers may not be deleted at once
    Stats stats;
    bool held = false;
    Sender holder;
    int holderListen = -1;
    Format heldFormat = Format::outGauge;
    std::optional<Format> heard;
    int carGears = 0;
    Clock::time_point heardFromHolder;

    void dropNotifier(std::unique_ptr<QSocketNotifier>& n) {
        if (!n) return;
        n->setEnabled(false);
        if (reading) n.release()->deleteLater();
        n.reset();
    }

    void close() {
        leaveGame();
        if (asker) {
            asker->stop();
            if (reading) asker.release()->deleteLater();
            asker.reset();
        }
        for (Listen& l : listens) {
            dropNotifier(l.notifier);
            if (l.socket != kNoSocket) closeSocket(l.socket);
        }
        listens.clear();
        game = {};
        held = false;
        holderListen = -1;
        automatic = false;
        gaveUpOnGame = false;
    }

    std::uint16_t mapped(std::uint16_t defaultPort) const {
        for (const auto& [from, to] : portMap)
            if (from == defaultPort) return to;
        return defaultPort;
    }

    void watch(int index) {
        Listen& l = listens[static_cast<std::size_t>(index)];
        l.notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(l.socket), QSocketNotifier::Read);
        QObject::connect(l.notifier.get(), &QSocketNotifier::activated, [this, index] { readAll(index); });
    }

    // Binds one listening socket; the German sentence when it cannot.
    std::string listen(std::uint16_t defaultPort, std::uint16_t port, const std::string& address, bool* inUse = nullptr) {
        sockaddr_in where = addressOf(0, port);
        if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1)
            return "„" + address + "“ ist keine IPv4-Adresse; 127.0.0.1 ist die übliche.";
        std::string problem;
        const Socket s = openUdp(problem);
        if (s == kNoSocket) return problem;
        problem = bindTo(s, where, address, inUse);
        const std::uint16_t bound = problem.empty() ? boundPortOf(s) : 0;
        if (problem.empty() && bound == 0) problem = "Port " + portText(port) + " lässt sich nicht öffnen: " + errorText(lastError());
        if (!problem.empty()) {
            closeSocket(s);
            return problem;
        }
        listens.push_back({s, defaultPort, bound, false, nullptr});
        watch(static_cast<int>(listens.size()) - 1);
        return {};
    }

    // --- Assetto Corsa -------------------------------------------------------------------------

    // Opens the socket that talks to the game at address:port and sends the handshake.
    std::string openGame(std::uint32_t address, std::uint16_t port) {
        std::string problem;
        const Socket s = openUdp(problem);
        if (s == kNoSocket) return problem;
        // Loopback for a game on this PC; any local address for one elsewhere (the player's choice).
        const bool local = (ntohl(address) >> 24) == 127;
        const sockaddr_in here = addressOf(local ? address : htonl(INADDR_ANY), 0);
        const sockaddr_in there = addressOf(address, port);
        // Connected: only the game's own replies come in, and a game that is not there says so.
        if (::bind(s, reinterpret_cast<const sockaddr*>(&here), sizeof here) != 0 ||
            ::connect(s, reinterpret_cast<const sockaddr*>(&there), sizeof there) != 0) {
            problem = "Assetto Corsa lässt sich nicht fragen: " + errorText(lastError());
            closeSocket(s);
            return problem;
        }
        listens.push_back({s, telemetry::infoOf(Format::assettoCorsa).defaultPort, boundPortOf(s), true, nullptr});
        game = {};
        game.listen = static_cast<int>(listens.size()) - 1;
        game.address = address;
        game.port = port;
        watch(game.listen);
        ask();
        return {};
    }

    bool sendToGame(telemetry::AcOperation op) {
        if (game.listen < 0) return false;
        const auto request = telemetry::assettoCorsaRequest(op);
        const Socket s = listens[static_cast<std::size_t>(game.listen)].socket;
        // A refused or failed send is what a game that is not there gives; the next ask tries again.
        return ::send(s, reinterpret_cast<const char*>(request.data()), static_cast<int>(request.size()), 0) ==
               static_cast<int>(request.size());
    }

    void ask() {
        if (game.asked) {
            ++stats.unanswered;
            ++game.unansweredInRow;
        }
        game.asked = true;
        game.subscribed = false;
        sendToGame(telemetry::AcOperation::handshake);
    }

    void leaveGame() {
        if (game.listen >= 0 && game.subscribed) sendToGame(telemetry::AcOperation::dismiss);
        game.subscribed = false;
        game.asked = false;
    }

    void closeGame() {
        leaveGame();
        if (game.listen < 0) return;
        Listen& l = listens[static_cast<std::size_t>(game.listen)];
        dropNotifier(l.notifier);
        closeSocket(l.socket);
        listens.erase(listens.begin() + game.listen);
        if (holderListen == game.listen) held = false;
        if (holderListen > game.listen) --holderListen;
        game = {};
        // The notifiers capture their index: the sockets after the removed one are watched anew.
        for (int i = 0; i < static_cast<int>(listens.size()); ++i) {
            dropNotifier(listens[static_cast<std::size_t>(i)].notifier);
            watch(i);
        }
    }

    // Something holds the game's port on this PC: the game runs (or another program sits there).
    bool gamePortHeld(std::uint16_t port) {
        std::string problem;
        const Socket s = openUdp(problem);
        if (s == kNoSocket) return false;
        bool inUse = false;
        const std::string p = bindTo(s, addressOf(htonl(INADDR_LOOPBACK), port), "127.0.0.1", &inUse);
        closeSocket(s);
        return inUse;
    }

    // Every kAskEveryMs while a session or "Automatisch" needs it.
    void onAsker() {
        const auto now = Clock::now();
        if (automatic && game.listen < 0) {
            const std::uint16_t port = mapped(telemetry::infoOf(Format::assettoCorsa).defaultPort);
            const bool heldNow = gamePortHeld(port);
            if (!heldNow) gaveUpOnGame = false;
            if (heldNow && !gaveUpOnGame) openGame(htonl(INADDR_LOOPBACK), port);
            return;
        }
        if (game.listen < 0) return;
        const bool quiet = now - game.lastHeard >= std::chrono::milliseconds(kAskEveryMs);
        if (game.asked || (game.subscribed && quiet)) ask();
        if (automatic && game.unansweredInRow >= kAsksBeforeGivingUp) {
            // Whatever holds the port does not answer: ask no more until it is let go.
            gaveUpOnGame = true;
            closeGame();
        }
    }

    void startAsker() {
        asker = std::make_unique<QTimer>();
        asker->setInterval(kAskEveryMs);
        QObject::connect(asker.get(), &QTimer::timeout, [this] { runGuarded(onError, [this] { onAsker(); }); });
        asker->start();
    }

    // --- Reading -------------------------------------------------------------------------------

    // One datagram into `buffer`: its sender and its real length (above the buffer's size when it
    // did not fit). False when nothing more is waiting, or on an error the next wake-up sees again.
    static bool receive(Socket socket, std::uint8_t* buffer, std::size_t size, sockaddr_in& from, std::size_t& length) {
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

    // The format and reading of one packet on listens[index].
    std::pair<std::optional<Format>, telemetry::Reading> read(int index, telemetry::Packet p) {
        const Listen& l = listens[static_cast<std::size_t>(index)];
        if (l.asksGame) return {Format::assettoCorsa, telemetry::parse(Format::assettoCorsa, p)};
        if (!automatic) return {format, telemetry::parse(format, p)};
        if (held) return {heldFormat, telemetry::parse(heldFormat, p)};
        const telemetry::Recognised r = telemetry::recognise(l.defaultPort, p);
        return {r.format, r.reading};
    }

    void readAll(int index) {
        ++reading;
        ++stats.wakeUps;
        std::optional<GameGear> last;
        int lastGears = carGears;
        std::array<std::uint8_t, telemetry::kLongestPacket + 1> buffer;
        for (int n = 0; n < kMaxPerWakeUp && index < static_cast<int>(listens.size()); ++n) {
            const Listen& l = listens[static_cast<std::size_t>(index)];
            sockaddr_in from{};
            std::size_t length = 0;
            if (!receive(l.socket, buffer.data(), buffer.size(), from, length)) break;  // nothing more waiting
            const Sender sender{from.sin_addr.s_addr, from.sin_port};
            const auto now = Clock::now();
            // The holder went quiet: the listener is free for whoever sends now.
            if (held && now - heardFromHolder >= std::chrono::milliseconds(kSenderHoldMs)) held = false;
            if (held && !(sender == holder && holderListen == index)) {
                ++stats.otherSender;
                continue;
            }
            const telemetry::Packet packet(buffer.data(), std::min(length, buffer.size()));
            if (l.asksGame) {
                game.lastHeard = now;
                if (telemetry::isAssettoCorsaHandshakeReply(packet) && game.asked) {
                    game.asked = false;
                    game.unansweredInRow = 0;
                    game.subscribed = sendToGame(telemetry::AcOperation::subscribeUpdate);
                }
            }
            const auto [f, r] = length > telemetry::kLongestPacket
                                    ? std::pair{std::optional<Format>{}, telemetry::Reading::ignored(telemetry::Reason::wrongLength)}
                                    : read(index, packet);
            stats.packets.add(r);
            if (!saysSomething(r)) continue;
            if (!held && r.ok() && f) {
                held = true;
                holder = sender;
                holderListen = index;
                heldFormat = *f;
                heard = *f;
            }
            if (held && sender == holder && holderListen == index) heardFromHolder = now;
            if (r.ok()) {
                last = r.gear();
                lastGears = r.carGears();
            }
        }
        if (last) {
            ++stats.handedOn;
            if (lastGears != carGears) {
                carGears = lastGears;
                if (onCarGears) runGuarded(onError, [&] { onCarGears(lastGears); });
            }
            runGuarded(onError, [&] { gear(*last); });  // may stop or restart the listener
        }
        --reading;
    }
};

UdpTelemetry::UdpTelemetry(std::function<void(GameGear)> gear, ErrorHandler onError)
    : impl_(std::make_unique<Impl>()) {
    impl_->gear = std::move(gear);
    impl_->onError = std::move(onError);
}

UdpTelemetry::~UdpTelemetry() {
    impl_->reading = 0;  // the event loop is not inside readAll while we are destroyed
    impl_->close();
}

void UdpTelemetry::setOnCarGears(std::function<void(int)> carGears) { impl_->onCarGears = std::move(carGears); }

std::string UdpTelemetry::start(telemetry::Format format, std::uint16_t port, const std::string& address) {
    impl_->close();
    impl_->stats = {};
    impl_->format = format;
    impl_->heard.reset();
    impl_->carGears = 0;
    const telemetry::FormatInfo& info = telemetry::infoOf(format);
    if (info.transport == Transport::askGame) {
        in_addr game{};
        if (::inet_pton(AF_INET, address.c_str(), &game) != 1)
            return "„" + address + "“ ist keine IPv4-Adresse; 127.0.0.1 ist die übliche.";
#ifdef _WIN32
        if (!winsockReady()) return "Windows-Netzwerk (Winsock) lässt sich nicht starten.";
#endif
        const std::string problem = impl_->openGame(game.s_addr, port);
        if (problem.empty()) impl_->startAsker();
        return problem;
    }
    return impl_->listen(info.defaultPort, port, address);
}

void UdpTelemetry::setAutomaticPorts(PortMap ports) { impl_->portMap = std::move(ports); }

std::string UdpTelemetry::startAutomatic() {
    impl_->close();
    impl_->stats = {};
    impl_->heard.reset();
    impl_->carGears = 0;
    impl_->automatic = true;
    std::string busy;
    std::string other;
    for (std::uint16_t defaultPort : telemetry::automaticPorts()) {
        bool inUse = false;
        const std::string problem =
            impl_->listen(defaultPort, impl_->mapped(defaultPort), telemetry::kDefaultAddress, &inUse);
        if (problem.empty()) continue;
        if (inUse) {
            busy += (busy.empty() ? "" : ", ") + portText(impl_->mapped(defaultPort));
        } else if (other.empty()) {
            other = problem;
        }
    }
    impl_->startAsker();
    impl_->onAsker();  // the game's port at once, not only in kAskEveryMs
    if (!other.empty()) return other;
    if (busy.empty()) return {};
    return (busy.find(',') == std::string::npos ? "Port " + busy + " ist" : "Die Ports " + busy + " sind") +
           " schon belegt: ein anderes Programm empfängt dort bereits (etwa ein Telemetrie-Werkzeug). "
           "Auf den anderen Ports hört Korvanta.";
}

void UdpTelemetry::stop() { impl_->close(); }

bool UdpTelemetry::listening() const { return !impl_->listens.empty() || (impl_->automatic && impl_->asker); }

bool UdpTelemetry::automatic() const { return impl_->automatic; }

std::uint16_t UdpTelemetry::port() const {
    if (impl_->listens.empty()) return 0;
    const auto& first = impl_->listens.front();
    return first.asksGame ? impl_->game.port : first.boundPort;
}

std::uint16_t UdpTelemetry::portFor(std::uint16_t defaultPort) const {
    for (const auto& l : impl_->listens)
        if (!l.asksGame && l.defaultPort == defaultPort) return l.boundPort;
    return 0;
}

std::optional<telemetry::Format> UdpTelemetry::heard() const { return impl_->heard; }

int UdpTelemetry::carGears() const { return impl_->carGears; }

const UdpTelemetry::Stats& UdpTelemetry::stats() const { return impl_->stats; }

}  // namespace korvanta::platform
