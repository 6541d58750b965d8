#include "tests/vm/VmDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace korvanta::test {

std::string notInVm() {
    if (std::getenv("KORVANTA_IN_VM")) return {};
    return "runs only in the VM of scripts/test.d/40-vm (it creates real input devices a desktop would read)";
}

UinputWheel::UinputWheel(int buttons, const std::string& phys) : buttons_(buttons) {
    fd_ = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::string("uinput wheel: ") + std::strerror(errno));
    bool ok = ioctl(fd_, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd_, UI_SET_EVBIT, EV_ABS) == 0;
    for (int b = 0; ok && b < buttons; ++b) ok = ioctl(fd_, UI_SET_KEYBIT, BTN_TRIGGER + b) == 0;
    // A steering axis and two pedals.
    for (auto [code, min, max] : {std::tuple{ABS_X, -32768, 32767}, {ABS_Y, 0, 255}, {ABS_RZ, 0, 255}}) {
        uinput_abs_setup axis{};
        axis.code = static_cast<__u16>(code);
        axis.absinfo.minimum = min;
        axis.absinfo.maximum = max;
        ok = ok && ioctl(fd_, UI_SET_ABSBIT, code) == 0 && ioctl(fd_, UI_ABS_SETUP, &axis) == 0;
    }
    if (ok && !phys.empty()) ok = ioctl(fd_, UI_SET_PHYS, phys.c_str()) == 0;
    uinput_setup setup{};
    setup.id = {BUS_USB, 0x1209, 0x0c01, 0};
    std::strncpy(setup.name, "Korvanta test wheel", sizeof setup.name - 1);
    ok = ok && ioctl(fd_, UI_DEV_SETUP, &setup) == 0 && ioctl(fd_, UI_DEV_CREATE) == 0;
    char sysname[64] = {};
    ok = ok && ioctl(fd_, UI_GET_SYSNAME(sizeof sysname), sysname) >= 0;
    if (ok) {
        const std::string folder = std::string("/sys/devices/virtual/input/") + sysname;
        for (int attempt = 0; attempt < 100 && node_.empty(); ++attempt) {
            if (DIR* dir = ::opendir(folder.c_str())) {
                while (dirent* entry = ::readdir(dir))
                    if (std::strncmp(entry->d_name, "event", 5) == 0) node_ = std::string("/dev/input/") + entry->d_name;
                ::closedir(dir);
            }
            if (node_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!ok || node_.empty()) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw std::runtime_error(std::string("uinput wheel: ") + std::strerror(error));
    }
}

UinputWheel::~UinputWheel() { unplug(); }

void UinputWheel::write(unsigned type, unsigned code, int value) {
    if (fd_ < 0) throw std::runtime_error("the wheel is unplugged");
    const input_event events[2] = {{{}, static_cast<__u16>(type), static_cast<__u16>(code), value},
                                   {{}, EV_SYN, SYN_REPORT, 0}};
    if (::write(fd_, events, sizeof events) != static_cast<ssize_t>(sizeof events))
        throw std::runtime_error(std::string("uinput wheel write: ") + std::strerror(errno));
}

void UinputWheel::set(int button, bool held) {
    if (button < 1 || button > buttons_) throw std::out_of_range("no such button");
    write(EV_KEY, BTN_TRIGGER + button - 1, held ? 1 : 0);
}

void UinputWheel::engage(const std::string& gear) {
    int wanted = 0;
    if (gear == "R") wanted = 15;
    else if (gear.size() == 1 && gear[0] >= '1' && gear[0] <= '6') wanted = 8 + (gear[0] - '0');
    else if (gear != "N") throw std::invalid_argument("no gear " + gear);
    // The old gear's button goes before the new one comes, as in a real gate.
    for (int b = 9; b <= std::min(15, buttons_); ++b)
        if (b != wanted) set(b, false);
    if (wanted != 0 && wanted <= buttons_) set(wanted, true);
}

void UinputWheel::steer(int value) { write(EV_ABS, ABS_X, value); }

void UinputWheel::clutch(int value) { write(EV_ABS, ABS_RZ, value); }

void UinputWheel::unplug() {
    if (fd_ < 0) return;
    if (ioctl(fd_, UI_DEV_DESTROY) != 0) std::fprintf(stderr, "uinput wheel: destroy: %s\n", std::strerror(errno));
    ::close(fd_);
    fd_ = -1;
    node_.clear();
}

std::string UinputWheel::node() const { return node_; }

EvdevReader::EvdevReader(const std::string& node) {
    fd_ = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    if (libevdev_new_from_fd(fd_, &device_) != 0) device_ = nullptr;
}

EvdevReader::~EvdevReader() {
    if (device_) libevdev_free(device_);
    if (fd_ >= 0) ::close(fd_);
}

std::optional<KeyEvent> EvdevReader::next(std::chrono::milliseconds timeout) {
    if (!device_) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        input_event event{};
        const int rc = libevdev_next_event(
            device_, syncing_ ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL, &event);
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS || rc == LIBEVDEV_READ_STATUS_SYNC) {
            // After a dropped report libevdev hands out the resync, read in sync mode.
            syncing_ = rc == LIBEVDEV_READ_STATUS_SYNC;
            return KeyEvent{event.type, event.code, event.value, std::chrono::steady_clock::now(),
                            event.input_event_sec * 1000.0 + event.input_event_usec / 1000.0};
        }
        if (syncing_ && rc == -EAGAIN) {
            syncing_ = false;
            continue;
        }
        if (rc != -EAGAIN) return std::nullopt;  // ENODEV: the device went away
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return std::nullopt;
    }
}

std::vector<KeyEvent> EvdevReader::drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    std::vector<KeyEvent> events;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        auto event = next(quiet);
        if (!event) break;
        events.push_back(*event);
    }
    return events;
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

std::string findInputNode(const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (DIR* dir = ::opendir("/dev/input")) {
            std::string found;
            while (dirent* entry = ::readdir(dir)) {
                if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
                const std::string node = std::string("/dev/input/") + entry->d_name;
                EvdevReader reader(node);
                if (reader.ok() && name == libevdev_get_name(reader.device())) found = node;
            }
            ::closedir(dir);
            if (!found.empty()) return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

std::vector<std::string> keyTrace(const std::vector<KeyEvent>& events) {
    std::vector<std::string> trace;
    for (const KeyEvent& e : events) {
        if (e.type != EV_KEY) continue;
        const char* name = libevdev_event_code_get_name(EV_KEY, e.code);
        std::string key = name ? name : std::to_string(e.code);
        if (key.rfind("KEY_", 0) == 0) key.erase(0, 4);
        trace.push_back(key + (e.value == 1 ? "+" : e.value == 0 ? "-" : "*"));
    }
    return trace;
}

}  // namespace korvanta::test
