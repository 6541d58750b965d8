// A minimal USB keyboard for the shifter: one HID report with the modifier byte and six key
// slots, sent through the HID library of the Arduino AVR core. It knows just what the shifter
// needs: press, release, release all.
#pragma once

#include <HID.h>

#if !defined(_USING_HID)
#error "The shifter needs a board with native USB (Arduino Micro or Leonardo)."
#endif

class ShiftKeyboard_ {
 public:
  // Usage IDs from the HID keyboard/keypad page.
  static constexpr uint8_t kF3 = 0x3C;
  static constexpr uint8_t kF4 = 0x3D;

  ShiftKeyboard_();
  void begin();
  // Adds the key to the report and sends it; false when all six slots are taken.
  bool press(uint8_t usage);
  // Removes the key from the report and sends it.
  void release(uint8_t usage);
  // Sends an empty report: no key, no modifier.
  void releaseAll();

 private:
  struct Report {
    uint8_t modifiers;
    uint8_t reserved;
    uint8_t keys[6];
  };
  void send();
  Report report_;
};

extern ShiftKeyboard_ ShiftKeyboard;
