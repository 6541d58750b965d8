// A minimal game controller for the shifter: buttons 1 (shift up) and 2 (shift down) and two
// axes that always rest in the middle, as one more report of the sketch's HID interface. The
// axes are there because some input stacks take a device with buttons alone for a keypad
// rather than a joystick. Windows makes each top-level collection of the report descriptor a
// device of its own: the controller shows up beside the keyboard, not inside it.
#pragma once

#include <HID.h>

#if !defined(_USING_HID)
#error "The shifter needs a board with native USB (Arduino Micro or Leonardo)."
#endif

class ShiftController_ {
 public:
  static constexpr uint8_t kButtonUp = 1;
  static constexpr uint8_t kButtonDown = 2;

  ShiftController_();
  // Holds the button (1–8) down and sends the report.
  void press(uint8_t button);
  // Lets the button go and sends the report.
  void release(uint8_t button);
  // Sends the report with no button down.
  void releaseAll();

 private:
  struct Report {
    uint8_t buttons;  // bit n-1: button n
    int8_t x;
    int8_t y;
  };
  void send();
  Report report_;
};

extern ShiftController_ ShiftController;
