// Korvanta shifter: turns the shift bytes that Korvanta sends over the USB serial line into
// key presses of a USB keyboard or button presses of a USB game controller. For the Arduino
// Micro and Leonardo (ATmega32U4, native USB): the board appears to the PC as a serial port
// (/dev/ttyACM0, COM3 …), a keyboard and a game controller at once.
//
//   'p'  → one press and release of F4 (shift up)
//   'm'  → one press and release of F3 (shift down)
//   'P'  → one press and release of controller button 1 (shift up)
//   'M'  → one press and release of controller button 2 (shift down)
//   any other byte is ignored.
//
// Each press is held 50 ms and followed by a 50 ms pause (ShiftBytes.h), so a game that reads
// its input 30 times a second sees every press and every release; bytes that arrive together
// wait in the USB buffer and become one press each.
//
// The line runs at 9600 baud 8N1; over native USB the rate is only a label, but Korvanta sets it
// and we open the port with the same value.

#include "ShiftBytes.h"
#include "ShiftController.h"
#include "ShiftKeyboard.h"

namespace {

constexpr unsigned long kSerialBaud = 9600;

void tapKey(uint8_t usage) {
  ShiftKeyboard.press(usage);
  delay(shift_bytes::kHoldMs);
  ShiftKeyboard.release(usage);
  delay(shift_bytes::kGapMs);
}

void tapButton(uint8_t button) {
  ShiftController.press(button);
  delay(shift_bytes::kHoldMs);
  ShiftController.release(button);
  delay(shift_bytes::kGapMs);
}

// Reports sent before the host has configured the device are dropped by the USB core, so the
// "nothing is down" reports go out once the host has taken the device into use, after every
// reset and every new enumeration.
bool wasConfigured = false;

}  // namespace

void setup() {
  ShiftKeyboard.begin();
  Serial.begin(kSerialBaud);
}

void loop() {
  const bool configured = USBDevice.configured();
  if (configured && !wasConfigured) {
    ShiftKeyboard.releaseAll();
    ShiftController.releaseAll();
  }
  wasConfigured = configured;

  while (Serial.available() > 0) {
    switch (Serial.read()) {
      case shift_bytes::kKeyUp: tapKey(ShiftKeyboard_::kF4); break;
      case shift_bytes::kKeyDown: tapKey(ShiftKeyboard_::kF3); break;
      case shift_bytes::kButtonUp: tapButton(ShiftController_::kButtonUp); break;
      case shift_bytes::kButtonDown: tapButton(ShiftController_::kButtonDown); break;
      default: break;  // not ours
    }
  }
}
