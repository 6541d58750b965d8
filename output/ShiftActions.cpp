#include "output/ShiftActions.h"

#include <memory>

#include "output/Com.h"
#include "output/ConvertError.h"
#include "output/KeyInjection.h"

namespace korvanta {

// One column of the emitted codes: up or down.
struct ShiftActions::Codes {
    char byte;                // to the Arduino
    std::uint8_t vk;          // virtual key
    std::uint8_t dik;         // DirectInput scan code
    std::uint8_t keybdScan;   // scan code of the Keybd press
};

namespace {
constexpr std::uint32_t kDrainMs = 10;  // read back until the tick count moved on by more than this
}

ShiftActions::ShiftActions(const EmulationSettings& settings, platform::InputApi& input,
                           platform::CommApi& comm, platform::Clock& clock,
                           platform::WindowHandle mainWindow)
    : settings_(settings), input_(input), comm_(comm), clock_(clock), mainWindow_(mainWindow) {}

void ShiftActions::hoch_action() {
    const std::uint8_t vk = settings_.UpKey();
    run(Codes{.byte = 'p', .vk = vk, .dik = vk == platform::VK_F4 ? platform::DIK_F4 : platform::DIK_F3, .keybdScan = 0});
}

void ShiftActions::runter_action() {
    const std::uint8_t vk = settings_.DownKey();
    run(Codes{.byte = 'm', .vk = vk, .dik = vk == platform::VK_F4 ? platform::DIK_F4 : platform::DIK_F3, .keybdScan = 1});
}

// Each step asks the settings afresh: the settings window is modeless.
void ShiftActions::run(const Codes& codes) {
    if (settings_.Arduino()) ArduinoSend(codes.byte);  // may throw ConvertError: nothing below runs
    const platform::ShiftBracket shift(input_);
    if (settings_.DirectXInput()) SendDxScanKey(input_, codes.dik, true);
    if (settings_.PostKeyEx32()) PostKeyEx32(input_, codes.vk, Modifiers{}, false);
    if (settings_.Keybd()) input_.keybd_event(codes.vk, codes.keybdScan, 0);
    if (settings_.PostMessage()) SendKeyStateMessages(input_, codes.vk, codes.dik, mainWindow_);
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
