// The virtual controller: a uinput joystick made through libevdev, its presses shaped above it
// (output/ShapedButtons.h); this file only translates a button going down or up into EV_KEY and
// SYN_REPORT.
#include "platform/uinput/UinputController.h"
#include "platform/uinput/UinputAccess.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <linux/input.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "output/OneKeyboard.h"
#include "platform/linux/KeySink.h"

namespace korvanta::platform::linux_keys {

std::uint16_t controllerButtonCode(ShiftButton button) {
    return button == ShiftButton::Up ? BTN_TRIGGER : BTN_THUMB;
}

LibevdevPtr virtualControllerDescription() {
    LibevdevPtr device(libevdev_new());
    if (!device) return nullptr;
    libevdev* d = device.get();
    const std::string name(kVirtualControllerName);
    libevdev_set_name(d, name.c_str());
    libevdev_set_id_bustype(d, BUS_VIRTUAL);
    libevdev_set_id_vendor(d, kVirtualControllerVendor);
    libevdev_set_id_product(d, kVirtualControllerProduct);
    libevdev_set_id_version(d, kVirtualControllerVersion);
    if (libevdev_enable_event_type(d, EV_SYN) != 0 || libevdev_enable_event_type(d, EV_KEY) != 0) return nullptr;
    for (ShiftButton b : {ShiftButton::Up, ShiftButton::Down})
        if (libevdev_enable_event_code(d, EV_KEY, controllerButtonCode(b), nullptr) != 0) return nullptr;
    // Two axes at rest: without them SDL does not take the device for a joystick (see the header).
    const input_absinfo axis{.value = 0, .minimum = -32767, .maximum = 32767, .fuzz = 0, .flat = 0, .resolution = 0};
    if (libevdev_enable_event_type(d, EV_ABS) != 0) return nullptr;
    for (unsigned code : {ABS_X, ABS_Y})
        if (libevdev_enable_event_code(d, EV_ABS, code, &axis) != 0) return nullptr;
    return device;
}

std::string controllerNotice() {
    return "Korvanta kann keine Controller-Tasten senden: /dev/uinput lässt sich nicht öffnen. Die "
           "Schaltbefehle über den virtuellen Controller gehen verloren; die übrigen gewählten "
           "Ausgaben arbeiten weiter.\n\n" +
           uinputSteps();
}

namespace {

struct UinputDestroy {
    void operator()(libevdev_uinput* device) const { libevdev_uinput_destroy(device); }
};
using UinputPtr = std::unique_ptr<libevdev_uinput, UinputDestroy>;

// The /dev/uinput file: libevdev does not close a file it was given.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);  // nothing left to do if closing fails
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Writes a button's change as one report. Remembers the first write error for the status.
class UinputButtons final : public ButtonPort {
public:
    explicit UinputButtons(libevdev_uinput* device) : device_(device) {}
    void setButton(ShiftButton button, bool down) override {
        int rc = libevdev_uinput_write_event(device_, EV_KEY, controllerButtonCode(button), down ? 1 : 0);
        if (rc >= 0) rc = libevdev_uinput_write_event(device_, EV_SYN, SYN_REPORT, 0);
        if (rc < 0 && error_ == 0) error_ = -rc;
    }
    int error() const { return error_; }

private:
    libevdev_uinput* device_;
    int error_ = 0;
};

class UinputController final : public ControllerDevice {
public:
    UinputController(FileDescriptor fd, UinputPtr device)
        : fd_(std::move(fd)), device_(std::move(device)), port_(device_.get()) {}
    // Members go in reverse: the device, then its file (the shaping above has released what was
    // down). Should the process die instead, the kernel removes the device when the file closes,
    // and its removal reports every button still down as released.

    void setButton(ShiftButton button, bool down) override { port_.setButton(button, down); }
    bool active() const override { return true; }
    std::string status() const override {
        std::string text = "uinput";
        if (const char* node = libevdev_uinput_get_devnode(device_.get())) text += std::string(" (") + node + ")";
        if (port_.error() != 0) text += std::string(" (Schreibfehler: ") + std::strerror(port_.error()) + ")";
        return text;
    }
    std::string notice() const override { return {}; }

private:
    FileDescriptor fd_;
    UinputPtr device_;
    UinputButtons port_;
};

// No device: shifts go nowhere, the status says why.
class NoController final : public ControllerDevice {
public:
    explicit NoController(std::string why) : why_(std::move(why)) {}
    void setButton(ShiftButton, bool) override {}
    bool active() const override { return false; }
    std::string status() const override { return std::string(backendName(Backend::Disabled)) + " (" + why_ + ")"; }
    std::string notice() const override { return uinput::withMissingStep(controllerNotice()); }

private:
    std::string why_;
};

}  // namespace

std::unique_ptr<ControllerDevice> openUinputController(const std::string& uinputPath) {
    LibevdevPtr description = virtualControllerDescription();
    if (!description) return std::make_unique<NoController>("Beschreibung des virtuellen Controllers fehlgeschlagen");
    FileDescriptor fd(::open(uinputPath.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) return std::make_unique<NoController>(uinputPath + ": " + std::strerror(errno));
    libevdev_uinput* created = nullptr;
    const int rc = libevdev_uinput_create_from_device(description.get(), fd.get(), &created);
    if (rc < 0) return std::make_unique<NoController>(uinputPath + ": " + std::strerror(-rc));
    return std::make_unique<UinputController>(std::move(fd), UinputPtr(created));
}

}  // namespace korvanta::platform::linux_keys
