#pragma once
// Where Linux key events go: a uinput virtual keyboard, XTest on the X display, or nowhere.
// One sink is chosen at start-up (chooseBackend) and kept for the whole run.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/KeyTable.h"

namespace korvanta::platform::linux_keys {

// (No enumerator is called None: Xlib defines None as a macro.)
enum class Backend { Uinput, XTest, Disabled };

// What the caller asks for; Automatic is the application's choice, the others are for tests.
enum class BackendChoice { Automatic, Uinput, XTest, Disabled };

// What start-up found: /dev/uinput opens for writing; an X display with XTest opens.
struct BackendProbe {
    bool uinputOpens = false;
    bool displayOpens = false;
};

// Automatic: uinput when it opens, else XTest when a display opens, else Disabled (key events go
// nowhere). A forced choice gets its backend when that one opens, else Disabled.
Backend chooseBackend(BackendChoice choice, BackendProbe probe);

// "uinput", "XTest", "keine".
std::string_view backendName(Backend backend);

// The udev rule that lets the logged-in user open /dev/uinput, and its file name in
// /etc/udev/rules.d (installed by the Debian package).
inline constexpr std::string_view kUinputRuleFileName = "60-korvanta-uinput.rules";
inline constexpr std::string_view kUinputRule =
    R"(KERNEL=="uinput", SUBSYSTEM=="misc", TAG+="uaccess", OPTIONS+="static_node=uinput")";
// Loads that rule and the module without a reboot (the notices and the guide "Hilfe" give it).
inline constexpr std::string_view kUinputLoadCommand =
    "sudo udevadm control --reload-rules && sudo modprobe uinput && sudo udevadm trigger";

// How to allow /dev/uinput, in German: the steps that end every notice about it (the keys' and
// the virtual controller's).
std::string uinputSteps();
// The German notice for the user when no backend could start: how to allow /dev/uinput.
std::string uinputNotice();
// In a Wayland session with the XTest backend: the German notice that only X11 games get the
// keys, and how to allow /dev/uinput; empty outside a Wayland session.
std::string xtestOnWaylandNotice();
// The German notice when keys go out but no keyboard layout can be read (uinput without an X
// display): chosen letters, digits and punctuation go out at their places on a US keyboard.
std::string usLayoutNotice();

class KeySink {
public:
    virtual ~KeySink() = default;
    // Called through LinuxInput's port for every key event the press shaping sends; delivers it
    // to the host, or drops it (none).
    virtual void send(const KeyStroke& stroke) = 0;
    // Called through LinuxInput's port before the press of a key this process does not hold yet:
    // the host must not auto-repeat that key while it stays down.
    virtual void holdBegins(std::uint16_t code) = 0;
    // Called through LinuxInput's port after the release of a key it held: auto-repeat back as
    // it was.
    virtual void holdEnds(std::uint16_t code) = 0;
    virtual Backend backend() const = 0;
    // Readable for the window: "uinput", "XTest auf :0", "keine", or "keine (why)" when a
    // backend was tried and could not start.
    virtual std::string status() const = 0;
    // The uinput device's event node (/dev/input/eventN) when known; empty otherwise.
    virtual std::string deviceNode() const { return {}; }
    // The sink can read the active keyboard layout (an X display with XKB).
    virtual bool readsLayout() const { return false; }
    // Takes in a layout change since the last call.
    virtual void refreshLayout() {}
    // The Linux key code of the key that types `typed` (a letter, digit, comma or period) on the
    // active layout; nothing when no key types it there, or when the layout cannot be read.
    virtual std::optional<std::uint16_t> codeTyping(char /*typed*/) const { return std::nullopt; }
};

// The sinks themselves: platform/uinput/UinputSink.h, platform/x11/XTestSink.h, and this one:
// key events go nowhere; why (may be empty) says what could not start.
std::unique_ptr<KeySink> openNullSink(std::string why = {});

// Probes only what the choice needs, asks chooseBackend, opens the chosen sink, and falls back
// along the same rule when the chosen one fails to start after all. Never nullptr.
// (OpenKeySink.cpp, in korvanta_linux_input: the one piece here that needs both sinks.)
std::unique_ptr<KeySink> openKeySink(BackendChoice choice, const std::string& displayName);

}  // namespace korvanta::platform::linux_keys
