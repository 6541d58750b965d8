#include "platform/qt/DeviceEvents.h"

#ifdef __linux__
#include <QSocketNotifier>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#elif defined(_WIN32)
#include <QWinEventNotifier>

#include "platform/windows/DirectInputButtons.h"
#endif

namespace korvanta::platform {

namespace {

// Stops a notifier before what it watches is closed. From inside the notifier's own signal it
// may not be deleted at once: `later` leaves that to the event loop.
template <class Notifier>
void stopNotifier(std::unique_ptr<Notifier>& notifier, bool later) {
    if (!notifier) return;
    notifier->setEnabled(false);
    if (later) notifier.release()->deleteLater();
    notifier.reset();
}

}  // namespace

#ifdef __linux__

namespace {

// Asks the kernel to hold back every event type but keys and reports: an empty report is not
// passed on, so only a packet with a button in it wakes the reader. Old kernels without event
// masks pass everything; the reader then skips the rest itself.
void onlyKeys(int fd) {
    for (unsigned type : {EV_REL, EV_ABS, EV_MSC, EV_SW, EV_LED, EV_SND, EV_REP, EV_FF, EV_PWR, EV_FF_STATUS}) {
        input_mask mask{type, 0, 0};  // no codes: all of the type masked
        if (ioctl(fd, EVIOCSMASK, &mask) != 0) return;
    }
}

}  // namespace

struct DeviceEvents::Impl {
    std::function<void(bool)> changed;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;

    void stop(bool later = true) {
        stopNotifier(notifier, later);
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    void readAll() {
        input_event events[64];
        bool keys = false;
        for (;;) {
            const ssize_t n = ::read(fd, events, sizeof events);
            if (n > 0) {
                for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(input_event)); ++i)
                    keys = keys || events[i].type == EV_KEY ||
                           (events[i].type == EV_SYN && events[i].code == SYN_DROPPED);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            // ENODEV, or an end of file: the device was unplugged.
            stop();
            changed(true);
            return;
        }
        if (keys) changed(false);
    }
};

DeviceEvents::DeviceEvents(std::function<void(bool gone)> changed) : impl_(std::make_unique<Impl>()) {
    impl_->changed = std::move(changed);
}

DeviceEvents::~DeviceEvents() { impl_->stop(false); }

bool DeviceEvents::watch(const std::string& node) {
    impl_->stop();
    if (node.rfind("/dev/input/event", 0) != 0) return false;
    impl_->fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (impl_->fd < 0) return false;
    onlyKeys(impl_->fd);
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fd, QSocketNotifier::Read);
    QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [impl = impl_.get()] { impl->readAll(); });
    return true;
}

bool DeviceEvents::watching() const { return impl_->fd >= 0; }

#elif defined(_WIN32)

struct DeviceEvents::Impl {
    std::function<void(bool)> changed;
    std::unique_ptr<DirectInputButtons> buttons;
    std::unique_ptr<QWinEventNotifier> notifier;

    void stop(bool later = true) {
        stopNotifier(notifier, later);
        buttons.reset();
    }
    void readAll() {
        switch (buttons->read()) {
        case DirectInputButtons::Change::None: return;
        case DirectInputButtons::Change::Buttons: return changed(false);
        case DirectInputButtons::Change::Gone: stop(); return changed(true);
        }
    }
};

DeviceEvents::DeviceEvents(std::function<void(bool gone)> changed) : impl_(std::make_unique<Impl>()) {
    impl_->changed = std::move(changed);
}

DeviceEvents::~DeviceEvents() { impl_->stop(false); }

bool DeviceEvents::watch(const std::string& node) {
    impl_->stop();
    if (node.empty()) return false;
    auto buttons = std::make_unique<DirectInputButtons>(node);
    if (!buttons->ok()) return false;
    impl_->buttons = std::move(buttons);
    impl_->notifier = std::make_unique<QWinEventNotifier>(impl_->buttons->event());
    QObject::connect(impl_->notifier.get(), &QWinEventNotifier::activated, [impl = impl_.get()] { impl->readAll(); });
    return true;
}

bool DeviceEvents::watching() const { return impl_->buttons != nullptr; }

#else

struct DeviceEvents::Impl {};

DeviceEvents::DeviceEvents(std::function<void(bool)>) : impl_(std::make_unique<Impl>()) {}
DeviceEvents::~DeviceEvents() = default;
bool DeviceEvents::watch(const std::string&) { return false; }
bool DeviceEvents::watching() const { return false; }

#endif

EventWatchFactory deviceEventWatch() {
    return [](std::function<void(bool)> changed) { return std::make_unique<DeviceEvents>(std::move(changed)); };
}

}  // namespace korvanta::platform
