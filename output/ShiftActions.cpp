#include "output/ShiftActions.h"

#include <memory>

#include "firmware/korvanta-shifter/ShiftBytes.h"

#include "output/Com.h"
#include "output/ConvertError.h"
#include "output/KeyInjection.h"

namespace korvanta {

// One column of the emitted codes: up or down. The scan and DirectInput codes follow from the key
// on the active layout.
struct ShiftActions::Codes {
    bool up;
    char keyByte;     // to the Arduino: it types the key
    char buttonByte;  // to the Arduino: it presses its controller button
    std::uint8_t vk;  // virtual key: the chosen key
};

namespace {
constexpr std::uint32_t kDrainMs = 10;  // read back until the tick count moved on by more than this
}

ShiftActions::ShiftActions(const EmulationSettings& settings, platform::InputApi& input,
                           platform::CommApi& comm, platform::Clock& clock,
                           platform::WindowHandle mainWindow)
    : settings_(settings), input_(input), comm_(comm), clock_(clock), mainWindow_(mainWindow) {}

void ShiftActions::hoch_action() {
    run(Codes{.up = true, .keyByte = shift_bytes::kKeyUp, .buttonByte = shift_bytes::kButtonUp, .vk = settings_.UpKey()});
}

void ShiftActions::runter_action() {
    run(Codes{.up = false, .keyByte = shift_bytes::kKeyDown, .buttonByte = shift_bytes::kButtonDown,
              .vk = settings_.DownKey()});
}

// Each step asks the settings afresh: the settings window is modeless.
void ShiftActions::run(const Codes& codes) {
    if (settings_.Arduino())  // may throw ConvertError: nothing below runs
        ArduinoSend(settings_.ArduinoAsController() ? codes.buttonByte : codes.keyByte);
    // Before the keys: the PostMessage method holds its key for 100 ms. The press itself is
    // shaped above the device (ShapedButtons) and returns at once.
    if (controller_ && settings_.ControllerButtons()) codes.up ? controller_->shiftUp() : controller_->shiftDown();
    const platform::ShiftBracket shift(input_, codes.vk);
    if (settings_.DirectXInput()) SendDxScanKey(input_, directInputCode(input_, codes.vk), true);
    // An E0 key (an arrow, say) needs the extended-key flag, or it reads as its keypad twin.
    if (settings_.PostKeyEx32()) PostKeyEx32(input_, codes.vk, Modifiers{}, isExtendedKey(codes.vk));
    // The key's own scan code: a fixed 1 would be Escape to every game that reads scan codes.
    if (settings_.Keybd()) input_.keybd_event(codes.vk, static_cast<std::uint8_t>(input_.MapVirtualKeyW(codes.vk)), 0);
    if (settings_.PostMessage())
        SendKeyStateMessages(input_, codes.vk, directInputCode(input_, codes.vk), mainWindow_);
    if (settings_.ReleaseAfterShift() && keyLeftDown()) {
        // Inside the bracket: the keyboard lets go once the press lasted its shortest time.
        const std::uint32_t extended = isExtendedKey(codes.vk) ? platform::KEYEVENTF_EXTENDEDKEY : 0;
        input_.keybd_event(codes.vk, static_cast<std::uint8_t>(input_.MapVirtualKeyW(codes.vk)),
                           extended | platform::KEYEVENTF_KEYUP);
    }
}

// After the key steps the key is still down when the last step that touched it pressed it: the
// Keybd press, or the DirectX Input press that PostKeyEx32 did not follow with its release. The
// PostMessage step ends with releases.
bool ShiftActions::keyLeftDown() const {
    if (settings_.PostMessage()) return false;
    return settings_.Keybd() || (settings_.DirectXInput() && !settings_.PostKeyEx32());
}

void ShiftActions::ArduinoSend(char byte) {
    // Closed (when open) and freed on every path, also when the conversion error passes.
    const auto com = std::make_unique<TCOM>(comm_);
    const int port = StrToInt(settings_.COMPort());
    if (!com->Open(port, RTS_DISABLED, DTR_DISABLED)) return;
    const char16_t text[] = {static_cast<char16_t>(static_cast<unsigned char>(byte)), u'\0'};
    if (!com->Send(text, 1)) return;  // length 1: exactly the low byte of the one character
    const std::uint32_t start = clock_.GetTickCount();
    char16_t answer = 0;
    do {
        com->GetChar(answer);  // whatever the board sends back is read and dropped
    } while (static_cast<std::uint32_t>(clock_.GetTickCount() - start) <= kDrainMs);
}

}  // namespace korvanta
