#include "ShiftController.h"

namespace {

constexpr uint8_t kReportId = 3;

const uint8_t kReportDescriptor[] PROGMEM = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x04,        // Usage (Joystick)
    0xA1, 0x01,        // Collection (Application)
    0x85, kReportId,   //   Report ID
    0x05, 0x09,        //   Usage Page (Button)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x02,        //   Usage Maximum (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x02,        //   Report Count (2)
    0x81, 0x02,        //   Input (Data, Variable, Absolute): buttons
    0x75, 0x06,        //   Report Size (6)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x03,        //   Input (Constant): padding
    0x05, 0x01,        //   Usage Page (Generic Desktop)
    0x09, 0x30,        //   Usage (X)
    0x09, 0x31,        //   Usage (Y)
    0x15, 0x81,        //   Logical Minimum (-127)
    0x25, 0x7F,        //   Logical Maximum (127)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x02,        //   Report Count (2)
    0x81, 0x02,        //   Input (Data, Variable, Absolute): axes, always 0
    0xC0,              // End Collection
};

}  // namespace

ShiftController_ ShiftController;

ShiftController_::ShiftController_() : report_{} {
  static HIDSubDescriptor node(kReportDescriptor, sizeof(kReportDescriptor));
  HID().AppendDescriptor(&node);
}

void ShiftController_::press(uint8_t button) {
  report_.buttons |= 1 << (button - 1);
  send();
}

void ShiftController_::release(uint8_t button) {
  report_.buttons &= ~(1 << (button - 1));
  send();
}

void ShiftController_::releaseAll() {
  report_ = Report{};
  send();
}

void ShiftController_::send() {
  HID().SendReport(kReportId, &report_, sizeof(report_));
}
