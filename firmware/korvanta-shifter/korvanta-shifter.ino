// Korvanta shifter: turns the shift bytes that Korvanta sends over the USB serial line into
// key presses of a USB keyboard. For the Arduino Micro and Leonardo (ATmega32U4, native USB):
// the board appears to the PC both as a serial port (/dev/ttyACM0, COM3 …) and as a keyboard.
//
//   'p'  → one press and release of F4 (shift up)
//   'm'  → one press and release of F3 (shift down)
//   any other byte is ignored.
//
// The line runs at 9600 baud 8N1; over native USB the rate is only a label, but Korvanta sets it
// and we open the port with the same value.

#include "ShiftKeyboard.h"

namespace {

constexpr unsigned long kSerialBaud = 9600;

// How long a key stays down. Games read the keyboard once per rendered frame; a press that
// starts and ends between two reads is never seen. 50 ms spans three frames at 60 fps and still
// one frame at 20 fps, and it is short enough that two quick shifts (one every ~100 ms when the
// lever is moved fast) remain two separate presses.
constexpr unsigned long kKeyHoldMs = 50;

// Pause after the release, so that the game also sees the key up before a following press of
// the same key; otherwise two shifts in one direction could merge into one.
constexpr unsigned long kKeyGapMs = 20;

constexpr char kShiftUpByte = 'p';
constexpr char kShiftDownByte = 'm';

void tapKey(uint8_t usage) {
  ShiftKeyboard.press(usage);
  delay(kKeyHoldMs);
  ShiftKeyboard.release(usage);
  delay(kKeyGapMs);
}

}  // namespace

void setup() {
  ShiftKeyboard.begin();
  // After a reset (for example a new sketch upload) the host may still believe a key is down.
  ShiftKeyboard.releaseAll();
  Serial.begin(kSerialBaud);
}

void loop() {
  while (Serial.available() > 0) {
    const int byte = Serial.read();
    if (byte == kShiftUpByte) {
      tapKey(ShiftKeyboard_::kF4);
    } else if (byte == kShiftDownByte) {
      tapKey(ShiftKeyboard_::kF3);
    }
  }
}
