#include "platform/linux/KeySink.h"

#include <cstdlib>

namespace korvanta::platform::linux_keys {

Backend chooseBackend(BackendChoice choice, BackendProbe probe) {
    switch (choice) {
    case BackendChoice::Automatic:
        if (probe.uinputOpens) return Backend::Uinput;
        if (probe.displayOpens) return Backend::XTest;
        return Backend::Disabled;
    case BackendChoice::Uinput:
        return probe.uinputOpens ? Backend::Uinput : Backend::Disabled;
    case BackendChoice::XTest:
        return probe.displayOpens ? Backend::XTest : Backend::Disabled;
    case BackendChoice::Disabled:
        return Backend::Disabled;
    }
    return Backend::Disabled;
}

std::string_view backendName(Backend backend) {
    switch (backend) {
    case Backend::Uinput:
        return "uinput";
    case Backend::XTest:
        return "XTest";
    case Backend::Disabled:
        return "keine";
    }
    return "keine";
}

namespace {

bool waylandSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
}

}  // namespace

std::string uinputSteps() {
    std::string text = "So erlauben Sie Korvanta den Zugriff auf /dev/uinput:\n"
                       "1. Das Korvanta-Paket bringt dafür die udev-Regel ";
    text += kUinputRuleFileName;
    text += " mit. Ohne Paket legen Sie als root die Datei /etc/udev/rules.d/";
    text += kUinputRuleFileName;
    text += " mit dieser Zeile an:\n   ";
    text += kUinputRule;
    text += "\n2. Laden Sie die Regeln und das Modul:\n   ";
    text += kUinputLoadCommand;
    text += "\n3. Starten Sie Korvanta neu (falls es dann noch nicht geht: ab- und wieder anmelden).";
    return text;
}

namespace {

constexpr const char* kOnlyX11Games =
    "In dieser Wayland-Sitzung erreichen Tastendrücke ohne /dev/uinput nur X11-Spiele (über "
    "XWayland, auch Spiele unter Wine oder Proton), keine nativen Wayland-Spiele.\n\n";

}  // namespace

std::string uinputNotice() {
    std::string text =
        "Korvanta kann keine Tastendrücke senden: /dev/uinput lässt sich nicht öffnen, und kein "
        "X-Display ist erreichbar. Die Schaltbefehle über die Tastatur gehen verloren; die "
        "Ausgabe an den Arduino funktioniert weiter.\n\n";
    // Under Wayland the X fallback reaches only X clients; uinput reaches every application.
    if (waylandSession()) text += kOnlyX11Games;
    return text + uinputSteps();
}

std::string xtestOnWaylandNotice() {
    if (!waylandSession()) return {};
    return std::string("Korvanta sendet die Tastendrücke über XTest, weil sich /dev/uinput nicht öffnen "
                       "lässt.\n\n") +
           kOnlyX11Games + uinputSteps();
}

std::string usLayoutNotice() {
    return "Korvanta kann die Tastaturbelegung nicht lesen (kein X-Display erreichbar). Gewählte "
           "Buchstaben-, Ziffern- und Satzzeichentasten gehen an ihre Stelle auf einer US-Tastatur: "
           "auf einer deutschen Tastatur kommt ein gewähltes Z als Y an. F-Tasten, Pfeiltasten und "
           "der Ziffernblock sind davon nicht betroffen.";
}

namespace {

class NullSink final : public KeySink {
public:
    explicit NullSink(std::string why) : why_(std::move(why)) {}
    void send(const KeyStroke&) override {}
    void holdBegins(std::uint16_t) override {}
    void holdEnds(std::uint16_t) override {}
    Backend backend() const override { return Backend::Disabled; }
    std::string status() const override {
        std::string text(backendName(Backend::Disabled));
        if (!why_.empty()) text += " (" + why_ + ")";
        return text;
    }

private:
    std::string why_;
};

}  // namespace

std::unique_ptr<KeySink> openNullSink(std::string why) { return std::make_unique<NullSink>(std::move(why)); }

}  // namespace korvanta::platform::linux_keys
