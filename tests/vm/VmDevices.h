#pragma once
// Real input devices for the tests that run on a real kernel (the VM of scripts/test.d/40-vm):
// a uinput wheel with an H-pattern shifter, and a reader of an evdev node.
#include <linux/input.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct libevdev;

namespace korvanta::test {

// The tests of this folder run only where KORVANTA_IN_VM is set (the VM's chroot): they create
// real devices, and a desktop would receive the keys. Empty when they may run; else why not.
std::string notInVm();

// A wheel as the kernel sees one: a steering axis (ABS_X), two pedals and `buttons` buttons from
// BTN_TRIGGER on, so SDL numbers them 1 … buttons in that order. `phys` is the port it is
// plugged into as the kernel reports it (two wheels of one model differ only there). Created on
// construction; throws std::runtime_error when uinput refuses.
class UinputWheel {
public:
    explicit UinputWheel(int buttons = 16, const std::string& phys = {});
    ~UinputWheel();
    UinputWheel(const UinputWheel&) = delete;
    UinputWheel& operator=(const UinputWheel&) = delete;

    // Button n (1-based) pressed or released, then SYN_REPORT.
    void set(int button, bool held);
    // The lever into a gear: "1" … "6" hold button 9 … 14, "R" 15, "N" none of 9 … 15.
    void engage(const std::string& gear);
    // The steering axis, -32768 … 32767.
    void steer(int value);
    // The second pedal (ABS_RZ, SDL's axis 3), 0 (up) … 255 (pressed to the floor): the clutch.
    void clutch(int value);
    // Destroys the device, as pulling the plug does.
    void unplug();
    std::string node() const;

private:
    void write(unsigned type, unsigned code, int value);
    int fd_ = -1;  // the uinput device, made with the kernel's own calls (libevdev sets no port)
    std::string node_;
    int buttons_;
};

struct KeyEvent {
    unsigned type;
    unsigned code;
    int value;
    std::chrono::steady_clock::time_point at;  // when the reader took it
    double kernelMs = 0;  // the kernel's time stamp of the event (its clock; differences only)
};

// An evdev node, opened non-blocking for reading.
class EvdevReader {
public:
    explicit EvdevReader(const std::string& node);
    ~EvdevReader();
    EvdevReader(const EvdevReader&) = delete;
    EvdevReader& operator=(const EvdevReader&) = delete;

    bool ok() const { return device_ != nullptr; }
    libevdev* device() const { return device_; }
    // The next event within the timeout (SYN_DROPPED included), or none.
    std::optional<KeyEvent> next(std::chrono::milliseconds timeout);
    // Every event until none came for `quiet` (at most `limit` in all).
    std::vector<KeyEvent> drain(std::chrono::milliseconds quiet,
                                std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    int fd_ = -1;
    libevdev* device_ = nullptr;
    bool syncing_ = false;
};

// The node of the input device with this name, waiting up to `timeout` for it; empty if none.
std::string findInputNode(const std::string& name, std::chrono::milliseconds timeout);

// What a shell command printed on its standard output (after it ended); empty if it did not run.
std::string run(const std::string& command);

// Only the EV_KEY events of a list, as "F4+" / "F4-" (value 2, a repeat, as "F4*").
std::vector<std::string> keyTrace(const std::vector<KeyEvent>& events);

}  // namespace korvanta::test
