// The choice of the key sink at start-up, over the two sinks that can be chosen.
#include "platform/linux/KeySink.h"
#include "platform/uinput/UinputSink.h"
#include "platform/x11/XTestSink.h"

namespace korvanta::platform::linux_keys {

std::unique_ptr<KeySink> openKeySink(BackendChoice choice, const std::string& displayName) {
    std::string why;  // what was tried and failed, for the status line
    const auto note = [&why](const std::string& reason) {
        if (reason.empty()) return;
        if (!why.empty()) why += "; ";
        why += reason;
    };
    BackendProbe probe;
    if (choice == BackendChoice::Automatic || choice == BackendChoice::Uinput) {
        std::string reason;
        probe.uinputOpens = uinputOpens(&reason);
        note(reason);
    }
    // The display is probed only when it can matter: forced XTest, or automatic without uinput.
    const auto probeDisplay = [&] {
        if (choice != BackendChoice::XTest && choice != BackendChoice::Automatic) return;
        std::string reason;
        probe.displayOpens = xtestDisplayOpens(displayName, &reason);
        note(reason);
    };
    if (!probe.uinputOpens) probeDisplay();

    for (;;) {
        std::string reason;
        switch (chooseBackend(choice, probe)) {
        case Backend::Uinput:
            if (auto sink = openUinputSink(displayName, &reason)) return sink;
            note(reason);
            probe.uinputOpens = false;  // opened, but refused the device: next in line
            probeDisplay();
            break;
        case Backend::XTest:
            if (auto sink = openXTestSink(displayName, &reason)) return sink;
            note(reason);
            probe.displayOpens = false;
            break;
        case Backend::Disabled:
            return openNullSink(why);
        }
    }
}

}  // namespace korvanta::platform::linux_keys
