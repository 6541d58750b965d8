#include "ShiftKeyboard.h"

namespace {

constexpr uint8_t kReportId = 2;

// Keyboard: 8 modifier bits, one reserved byte, six key slots (usages 0–0x73). No LED output
// report: the shifter does not care about Caps Lock.
const uint8_t kReportDescriptor[] PROGMEM = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x06,        // Usage (Keyboard)
    0xA1, 0x01,        // Collection (Application)
    0x85, kReportId,   //   Report ID
    0x05, 0x07,        //   Usage Page (Keyboard/Keypad)
    0x19, 0xE0,        //   Usage Minimum (Left Control)
    0x29, 0xE7,        //   Usage Maximum (Right GUI)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x08,        //   Report Count (8)
    0x81, 0x02,        //   Input (Data, Variable, Absolute): modifiers
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x08,        //   Report Size (8)
    0x81, 0x03,        //   Input (Constant): reserved byte
    0x95, 0x06,        //   Report Count (6)
    0x75, 0x08,        //   Report Size (8)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x73,        //   Logical Maximum (0x73)
    0x05, 0x07,        //   Usage Page (Keyboard/Keypad)
    0x19, 0x00,        //   Usage Minimum (0)
    0x29, 0x73,        //   Usage Maximum (0x73)
    0x81, 0x00,        //   Input (Data, Array, Absolute): key slots
    0xC0,              // End Collection
};

}  // namespace

ShiftKeyboard_ ShiftKeyboard;

ShiftKeyboard_::ShiftKeyboard_() : report_{} {
  static HIDSubDescriptor node(kReportDescriptor, sizeof(kReportDescriptor));
  HID().AppendDescriptor(&node);
}

void ShiftKeyboard_::begin() {}

bool ShiftKeyboard_::press(uint8_t usage) {
  uint8_t* free_slot = nullptr;
  for (uint8_t& slot : report_.keys) {
    if (slot == usage) {
      return true;  // already down
    }
    if (slot == 0 && free_slot == nullptr) {
      free_slot = &slot;
    }
  }
  if (free_slot == nullptr) {
    return false;
  }
  *free_slot = usage;
  send();
  return true;
}

void ShiftKeyboard_::release(uint8_t usage) {
  for (uint8_t& slot : report_.keys) {
    if (slot == usage) {
      slot = 0;
    }
  }
  send();
}

void ShiftKeyboard_::releaseAll() {
  report_ = Report{};
  send();
}

void ShiftKeyboard_::send() {
  HID().SendReport(kReportId, &report_, sizeof(report_));
}
