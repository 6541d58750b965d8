// The real uinput virtual keyboard: created through /dev/uinput, read back from its event node.
// Skips, saying why, where /dev/uinput cannot be opened (containers, CI without the module, a
// user without the udev rule). The test grabs the device, so no desktop sees its keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/linux/ShapedLinuxInput.h"
#include "platform/uinput/UinputSink.h"

namespace korvanta::platform::linux_keys {
namespace {

#define SKIP_WITHOUT_UINPUT()                                                                     \
    do {                                                                                          \
        const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);                  \
        if (fd < 0)                                                                               \
            GTEST_SKIP() << "/dev/uinput cannot be opened (" << std::strerror(errno)              \
                         << "): load the uinput module and allow access (udev rule "              \
                         << kUinputRuleFileName << ")";                                           \
        ::close(fd);                                                                              \
    } while (false)

struct EvdevReader {
    int fd = -1;
    libevdev* device = nullptr;
    ~EvdevReader() {
        if (device) libevdev_free(device);
        if (fd >= 0) ::close(fd);
    }
};

// The next event other than SYN_DROPPED, within two seconds.
std::optional<input_event> nextEvent(EvdevReader& reader) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        input_event event{};
        const int rc = libevdev_next_event(reader.device, LIBEVDEV_READ_FLAG_NORMAL, &event);
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS) return event;
        if (rc != -EAGAIN) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd pfd{reader.fd, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return std::nullopt;
    }
}

TEST(UinputDevice, WritesScanCodeKeyAndReportAndHasNoRepeat) {
    SKIP_WITHOUT_UINPUT();
    std::string error;
    // A display that does not exist: this test leaves the desktop's X server alone.
    const auto sink = openUinputSink(":59999", &error);
    ASSERT_TRUE(sink) << error;
    EXPECT_EQ(sink->backend(), Backend::Uinput);
    EXPECT_EQ(sink->status(), "uinput");

    // The event node appears once udev (or devtmpfs) has made it.
    std::string node;
    EvdevReader reader;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (reader.fd < 0 && std::chrono::steady_clock::now() < deadline) {
        node = sink->deviceNode();
        if (!node.empty()) reader.fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader.fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (reader.fd < 0)
        GTEST_SKIP() << "the virtual keyboard was created, but its event node '" << node
                     << "' cannot be opened here (no udev or devtmpfs): " << std::strerror(errno);
    ASSERT_EQ(libevdev_new_from_fd(reader.fd, &reader.device), 0);
    ASSERT_EQ(libevdev_grab(reader.device, LIBEVDEV_GRAB), 0) << "so no desktop sees these keys";

    EXPECT_STREQ(libevdev_get_name(reader.device), "Korvanta virtual keyboard");
    EXPECT_FALSE(libevdev_has_event_type(reader.device, EV_REP));
    EXPECT_TRUE(libevdev_has_event_code(reader.device, EV_KEY, KEY_F4));
    EXPECT_TRUE(libevdev_has_event_code(reader.device, EV_KEY, KEY_F3));
    EXPECT_TRUE(libevdev_has_event_code(reader.device, EV_MSC, MSC_SCAN));

    sink->send({KEY_F4, 0x3E, true});
    sink->send({KEY_F4, 1, false});
    const std::vector<std::array<int, 3>> expected = {{EV_MSC, MSC_SCAN, 0x3E}, {EV_KEY, KEY_F4, 1},
                                                      {EV_SYN, SYN_REPORT, 0},  {EV_MSC, MSC_SCAN, 1},
                                                      {EV_KEY, KEY_F4, 0},      {EV_SYN, SYN_REPORT, 0}};
    for (const auto& [type, code, value] : expected) {
        const auto event = nextEvent(reader);
        ASSERT_TRUE(event) << "missing event " << type << "/" << code;
        EXPECT_EQ(event->type, type);
        EXPECT_EQ(event->code, code);
        EXPECT_EQ(event->value, value);
    }
}

TEST(UinputDevice, IsTheAutomaticChoiceWhereItOpens) {
    SKIP_WITHOUT_UINPUT();
    ShapedLinuxInputOptions options;
    options.display = ":59999";  // automatic choice; no desktop X server touched
    auto input = createShapedLinuxInput(std::move(options));
    EXPECT_EQ(input->backend(), Backend::Uinput);
    EXPECT_EQ(input->backendStatus(), "uinput");
    // No X server at that display: no keyboard layout to read, and the player is told once that
    // chosen letters go out at their US places.
    EXPECT_EQ(input->takeNotice(), usLayoutNotice());
    EXPECT_FALSE(input->takeNotice());
}

}  // namespace
}  // namespace korvanta::platform::linux_keys
