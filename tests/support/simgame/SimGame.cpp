// A simulated racing game for the tests: a program of its own, not Korvanta code.
//
// A sequential gearbox from R to its top gear. It reads its two shift keys as a game does: an X
// client whose window has the input focus, one shift per key press (a press while the key is
// still down, such as an auto-repeat, is none). While its own shift runs it ignores shift keys,
// as it does beyond its top and lowest gear and while paused. It publishes its gear to
// 127.0.0.1 in the chosen formats (every format of telemetry/Formats.h by its settings key:
// OutGauge, Forza Data Out in the Horizon layout, F1 UDP 2024 with a motion packet beside each car
// telemetry packet, Codemasters' legacy UDP with extradata 3, EA SPORTS WRC's session_update,
// Project CARS 2's telemetry packet, each with the car's number of gears where the format has it)
// at a fixed rate, and sends nothing while paused. For Assetto Corsa ("ac:PORT") it is the server:
// it listens on PORT, answers a handshake, sends car updates to whoever subscribed until it is
// dismissed.
//
//   korvanta_simgame [--top 5..8] [--lowest R|N|1] [--shift-ms MS] [--report start|end|neutral]
//                    [--rate HZ] [--up KEYSYM] [--down KEYSYM] --send FORMAT:PORT …
//
// On $DISPLAY. Commands, one per line on stdin: restart (to N), pause, resume, set <R|N|1…8>,
// top <n>, deaf <ms> (deaf to shift keys for that long while its packets flow: the window lost
// the focus for a moment), auto <ms> (an automatic gearbox: a shift of its own that often, up to
// the top, down to 2nd, up again; 0: off), status, quit. On stdout, one line each, flushed:
//   ready window=<id>                      mapped, focused, packets flowing
//   gear <R|N|1…8>                         each change of the gear its telemetry shows
//   ac handshake|subscribe|dismiss         each request at its Assetto Corsa port
//   key up|down taken|busy|paused|end|deaf each shift key press
//   status gear=<g> taken=<n> ignored=<n> repeats=<n> paused=<0|1>   (repeats: presses of a key
//                                          already down, auto-repeat, no shift)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/telemetry/GamePackets.h"

namespace {

namespace p = korvanta::test::packets;

std::int64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "simgame: %s\n", why.c_str());
    std::exit(2);
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string textOf(int place) {
    if (place == 0) return "R";
    if (place == 1) return "N";
    return std::to_string(place - 1);
}

int placeOf(const std::string& text) {
    if (text == "R") return 0;
    if (text == "N") return 1;
    const int n = std::atoi(text.c_str());
    return n >= 1 && n <= 8 ? n + 1 : -1;
}

enum class Report { atStart, atEnd, neutral };

struct Target {
    p::Kind kind;
    sockaddr_in to{};
    int server = -1;        // Assetto Corsa: the game's own socket on the port
    bool subscribed = false;
};

class Game {
public:
    int top = 6;
    int lowest = 0;
    int shiftMs = 200;
    Report report = Report::atEnd;
    int rateHz = 60;
    std::vector<Target> targets;

    void open(const std::string& upName, const std::string& downName);
    void run();

private:
    void keyPress(unsigned keycode);
    void keyRelease(unsigned keycode) { down_[keycode & 255] = false; }
    void command(const std::string& line);
    void shift(int direction, const char* name);
    void endShift();
    void autoShift();
    void show(int place);
    void publish();
    void serve(Target& t);

    Display* display_ = nullptr;
    Window window_ = 0;
    unsigned up_ = 0, downKey_ = 0;
    bool down_[256] = {};
    int socket_ = -1;
    int place_ = 1, shown_ = 1, target_ = 1;
    bool paused_ = false, quit_ = false;
    std::int64_t shiftEnds_ = -1;
    std::int64_t deafUntil_ = -1;
    int autoMs_ = 0;
    std::int64_t nextAuto_ = -1;
    bool autoUp_ = true;
    int taken_ = 0, ignored_ = 0, repeats_ = 0;
    std::string input_;
    std::uint32_t frame_ = 0;
};

void Game::open(const std::string& upName, const std::string& downName) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) die("cannot open the X display");
    up_ = XKeysymToKeycode(display_, XStringToKeysym(upName.c_str()));
    downKey_ = XKeysymToKeycode(display_, XStringToKeysym(downName.c_str()));
    if (!up_ || !downKey_) die("no key for " + upName + " or " + downName);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 20, 20, 320, 200, 0,
                                  BlackPixel(display_, screen), WhitePixel(display_, screen));
    XStoreName(display_, window_, "Korvanta simulated game");
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display_, True, &detectable);  // a held key: presses without releases
    XMapRaised(display_, window_);
    for (;;) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == MapNotify && e.xmap.window == window_) break;
    }
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) die(std::string("socket: ") + std::strerror(errno));
}

void Game::show(int place) {
    if (place == shown_) return;
    shown_ = place;
    say("gear " + textOf(place));
}

void Game::shift(int direction, const char* name) {
    const char* outcome = "taken";
    const int to = place_ + direction;
    if (paused_) outcome = "paused";
    else if (nowMs() < deafUntil_) outcome = "deaf";
    else if (shiftEnds_ >= 0) outcome = "busy";
    else if (to < lowest || to > top + 1) outcome = "end";
    say(std::string("key ") + name + " " + outcome);
    if (std::strcmp(outcome, "taken") != 0) {
        ++ignored_;
        return;
    }
    ++taken_;
    target_ = to;
    shiftEnds_ = nowMs() + shiftMs;
    if (report == Report::atStart) show(place_ = to);
    else if (report == Report::neutral) show(1);
}

void Game::endShift() {
    shiftEnds_ = -1;
    place_ = target_;
    show(place_);
}

void Game::autoShift() {
    nextAuto_ = nowMs() + autoMs_;
    if (paused_ || shiftEnds_ >= 0) return;
    if (place_ >= top + 1) autoUp_ = false;
    if (place_ <= 3) autoUp_ = true;
    place_ = target_ = place_ + (autoUp_ ? 1 : -1);
    show(place_);
}

void Game::keyPress(unsigned keycode) {
    const bool wasDown = down_[keycode & 255];
    down_[keycode & 255] = true;
    if (wasDown) {  // auto-repeat: the key is still down
        if (keycode == up_ || keycode == downKey_) ++repeats_;
        return;
    }
    if (keycode == up_) shift(+1, "up");
    else if (keycode == downKey_) shift(-1, "down");
}

void Game::command(const std::string& line) {
    if (line == "restart") {
        shiftEnds_ = -1;
        place_ = target_ = 1;
        show(1);
    } else if (line == "pause") {
        paused_ = true;
    } else if (line == "resume") {
        paused_ = false;
    } else if (line.rfind("set ", 0) == 0) {
        const int p = placeOf(line.substr(4));
        if (p >= 0) {
            shiftEnds_ = -1;
            place_ = target_ = p;
            show(p);
        }
    } else if (line.rfind("deaf ", 0) == 0) {
        deafUntil_ = nowMs() + std::atoi(line.c_str() + 5);
    } else if (line.rfind("auto ", 0) == 0) {
        autoMs_ = std::max(0, std::atoi(line.c_str() + 5));
        nextAuto_ = autoMs_ > 0 ? nowMs() + autoMs_ : -1;
    } else if (line.rfind("top ", 0) == 0) {
        top = std::atoi(line.c_str() + 4);
    } else if (line == "status") {
        say("status gear=" + textOf(shown_) + " taken=" + std::to_string(taken_) +
            " ignored=" + std::to_string(ignored_) + " repeats=" + std::to_string(repeats_) +
            " paused=" + (paused_ ? "1" : "0"));
    } else if (line == "quit") {
        quit_ = true;
    }
}

void Game::publish() {
    ++frame_;
    for (const Target& t : targets) {
        if (t.kind == p::Kind::assettoCorsa && !t.subscribed) continue;
        std::vector<p::Bytes> packets{p::gearPacket(t.kind, shown_, 2024, p::ForzaLayout::horizon, top)};
        if (t.kind == p::Kind::outGauge) packets[0] = p::outGauge(shown_, false, frame_ * 16);
        if (t.kind == p::Kind::f1) packets.push_back(p::f1Other(2024, 0, 1349));  // motion: no gear
        const int from = t.server >= 0 ? t.server : socket_;
        for (const p::Bytes& b : packets)
            if (::sendto(from, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&t.to), sizeof t.to) < 0 &&
                errno != ECONNREFUSED)
                die(std::string("sendto: ") + std::strerror(errno));
    }
}

// Assetto Corsa's side of the handshake: the request's operationId in its third int.
void Game::serve(Target& t) {
    std::uint8_t buf[64];
    sockaddr_in from{};
    socklen_t n = sizeof from;
    for (;;) {
        const ssize_t got = ::recvfrom(t.server, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &n);
        if (got < 0) return;
        if (got != 12) continue;
        const int op = buf[8];
        if (op == 0) {
            say("ac handshake");
            const p::Bytes reply = p::assettoCorsaHandshakeReply();
            ::sendto(t.server, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        } else if (op == 1) {
            say("ac subscribe");
            t.to = from;
            t.subscribed = true;
        } else if (op == 3) {
            say("ac dismiss");
            t.subscribed = false;
        }
    }
}

void Game::run() {
    const int periodMs = 1000 / rateHz;
    std::int64_t nextPacket = nowMs();
    say("ready window=" + std::to_string(window_));
    while (!quit_) {
        const std::int64_t now = nowMs();
        if (shiftEnds_ >= 0 && now >= shiftEnds_) endShift();
        if (nextAuto_ >= 0 && now >= nextAuto_) autoShift();
        if (now >= nextPacket) {
            if (!paused_) publish();
            nextPacket += periodMs;
            if (nextPacket < now) nextPacket = now + periodMs;
        }
        std::int64_t wake = nextPacket;
        if (shiftEnds_ >= 0 && shiftEnds_ < wake) wake = shiftEnds_;
        if (nextAuto_ >= 0 && nextAuto_ < wake) wake = nextAuto_;
        std::vector<pollfd> fds{{ConnectionNumber(display_), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        for (const Target& t : targets)
            if (t.server >= 0) fds.push_back({t.server, POLLIN, 0});
        const int timeout = XPending(display_) > 0 ? 0 : static_cast<int>(std::max<std::int64_t>(0, wake - nowMs()));
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) die("poll");
        for (Target& t : targets)
            if (t.server >= 0) serve(t);
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == KeyPress) keyPress(e.xkey.keycode);
            else if (e.type == KeyRelease) keyRelease(e.xkey.keycode);
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) return;  // the test went away
            input_.append(buf, static_cast<std::size_t>(n));
            for (auto nl = input_.find('\n'); nl != std::string::npos; nl = input_.find('\n')) {
                command(input_.substr(0, nl));
                input_.erase(0, nl + 1);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Game game;
    std::string up = "F4", down = "F3";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) die("missing value for " + a);
        const std::string v = argv[++i];
        if (a == "--top") game.top = std::atoi(v.c_str());
        else if (a == "--lowest") game.lowest = placeOf(v);
        else if (a == "--shift-ms") game.shiftMs = std::atoi(v.c_str());
        else if (a == "--report") game.report = v == "start" ? Report::atStart : v == "neutral" ? Report::neutral : Report::atEnd;
        else if (a == "--rate") game.rateHz = std::atoi(v.c_str());
        else if (a == "--up") up = v;
        else if (a == "--down") down = v;
        else if (a == "--send") {
            const auto colon = v.find(':');
            if (colon == std::string::npos) die("--send FORMAT:PORT");
            const std::string format = v.substr(0, colon);
            // The formats by their settings key, in the table's order (Kind follows it).
            const char* const keys[] = {"outgauge", "forza", "f1", "codemasters", "eawrc", "pcars", "ac"};
            int kind = -1;
            for (int k = 0; k < 7; ++k)
                if (format == keys[k]) kind = k;
            if (kind < 0) die("unknown format " + format);
            Target t;
            t.kind = p::kKinds[kind];
            t.to.sin_family = AF_INET;
            t.to.sin_port = htons(static_cast<std::uint16_t>(std::atoi(v.c_str() + colon + 1)));
            t.to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (t.kind == p::Kind::assettoCorsa) {
                t.server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                if (t.server < 0 || ::bind(t.server, reinterpret_cast<const sockaddr*>(&t.to), sizeof t.to) != 0)
                    die(std::string("ac port: ") + std::strerror(errno));
            }
            game.targets.push_back(t);
        } else {
            die("unknown option " + a);
        }
    }
    if (game.top < 5 || game.top > 8) die("--top 5 … 8");
    if (game.lowest < 0 || game.lowest > 2) die("--lowest R, N or 1");
    if (game.rateHz < 1 || game.rateHz > 1000) die("--rate 1 … 1000");
    game.open(up, down);
    game.run();
    return 0;
}
