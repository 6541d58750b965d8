// The uinput sink: a virtual keyboard created once through libevdev, one MSC_SCAN, key and
// SYN_REPORT per key event (uinputEventsFor).
#include <X11/Xlib.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/uinput/UinputSink.h"
#include "platform/uinput/UinputEvents.h"
#include "platform/uinput/UinputKeyboard.h"
#include "platform/x11/XKeyRepeat.h"
#include "platform/x11/XLayout.h"

namespace korvanta::platform::linux_keys {

void LibevdevFree::operator()(libevdev* device) const { libevdev_free(device); }

LibevdevPtr virtualKeyboardDescription() {
    LibevdevPtr device(libevdev_new());
    if (!device) return nullptr;
    const std::string name(kVirtualKeyboardName);
    libevdev_set_name(device.get(), name.c_str());
    libevdev_set_id_bustype(device.get(), BUS_VIRTUAL);
    if (libevdev_enable_event_type(device.get(), EV_SYN) != 0) return nullptr;
    if (libevdev_enable_event_type(device.get(), EV_KEY) != 0) return nullptr;
    for (std::uint16_t code : uinputKeyCodes())
        if (libevdev_enable_event_code(device.get(), EV_KEY, code, nullptr) != 0) return nullptr;
    if (libevdev_enable_event_type(device.get(), EV_MSC) != 0) return nullptr;
    if (libevdev_enable_event_code(device.get(), EV_MSC, MSC_SCAN, nullptr) != 0) return nullptr;
    // No EV_REP: with it the kernel would repeat a key that stays down.
    return device;
}

namespace {

struct UinputDestroy {
    void operator()(libevdev_uinput* device) const { libevdev_uinput_destroy(device); }
};
using UinputPtr = std::unique_ptr<libevdev_uinput, UinputDestroy>;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

class UinputSink final : public KeySink {
public:
    UinputSink(UinputPtr device, DisplayPtr display) : device_(std::move(device)), display_(std::move(display)) {
        if (display_) {
            repeat_.emplace(display_.get(), false);
            layout_.emplace(display_.get());
        }
    }
    ~UinputSink() override {
        repeat_.reset();  // before the display closes
        layout_.reset();
    }

    void send(const KeyStroke& stroke) override {
        for (const UinputEvent& event : uinputEventsFor(stroke)) {
            const int rc = libevdev_uinput_write_event(device_.get(), event.type, event.code, event.value);
            if (rc < 0) {
                writeError_ = -rc;
                return;
            }
        }
    }
    // A uinput key is repeated by an X server (Xorg or Xwayland) that reads the device, never by
    // the kernel (no EV_REP): switch the server's repeat off for the key when a display is open.
    void holdBegins(std::uint16_t code) override {
        if (!repeat_) return;
        readEvents();  // a change of the key's auto-repeat by someone else
        repeat_->suppress(xKeycodeFor(code));
    }
    void holdEnds(std::uint16_t code) override {
        if (repeat_) repeat_->restore(xKeycodeFor(code));
    }
    Backend backend() const override { return Backend::Uinput; }
    std::string status() const override {
        if (writeError_ != 0) return std::string("uinput (Schreibfehler: ") + std::strerror(writeError_) + ")";
        return "uinput";
    }
    // The X server's layout is the one its clients type with: the virtual keyboard's keys go
    // through the same keymap there (evdev code = X keycode - 8).
    bool readsLayout() const override { return layout_ && layout_->usable(); }
    void refreshLayout() override { readEvents(); }
    std::optional<std::uint16_t> codeTyping(char typed) const override {
        if (!layout_) return std::nullopt;
        return layout_->codeTyping(static_cast<unsigned char>(typed));
    }
    std::string deviceNode() const override {
        const char* node = libevdev_uinput_get_devnode(device_.get());
        return node ? node : "";
    }

private:
    // What the X server announced, without waiting for it.
    void readEvents() {
        if (layout_) layout_->refresh([this](const XEvent& event) { repeat_->noticed(event); });
    }
    UinputPtr device_;
    DisplayPtr display_;  // for the auto-repeat control only; may be null (no X server)
    std::optional<XKeyRepeat> repeat_;
    std::optional<XLayout> layout_;
    int writeError_ = 0;
};

}  // namespace

bool uinputOpens(std::string* why) {
    const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::close(fd) != 0) {
        if (why) *why = std::string("/dev/uinput: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::unique_ptr<KeySink> openUinputSink(const std::string& displayName, std::string* error) {
    LibevdevPtr description = virtualKeyboardDescription();
    if (!description) {
        if (error) *error = "Beschreibung der virtuellen Tastatur fehlgeschlagen";
        return nullptr;
    }
    libevdev_uinput* created = nullptr;
    const int rc = libevdev_uinput_create_from_device(description.get(), LIBEVDEV_UINPUT_OPEN_MANAGED, &created);
    if (rc < 0) {
        if (error) *error = std::string("/dev/uinput: ") + std::strerror(-rc);
        return nullptr;
    }
    UinputPtr device(created);
    // The X server that will read this keyboard, if there is one; none is fine (console, or a
    // Wayland session without Xwayland).
    DisplayPtr display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    return std::make_unique<UinputSink>(std::move(device), std::move(display));
}

}  // namespace korvanta::platform::linux_keys
