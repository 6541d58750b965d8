#pragma once
// The uinput key sink: a virtual keyboard that every application reads like a real one.
#include <memory>
#include <string>

#include "platform/linux/KeySink.h"

namespace korvanta::platform::linux_keys {

// nullptr, with *error set (when given), when the device cannot be made. displayName empty:
// $DISPLAY. The sink also opens that display, when it can, to switch off the X server's
// auto-repeat of held keys and to read the layout (see LinuxInput.h).
std::unique_ptr<KeySink> openUinputSink(const std::string& displayName, std::string* error = nullptr);

// /dev/uinput opens for writing (closed again at once); *why says why not.
bool uinputOpens(std::string* why = nullptr);

}  // namespace korvanta::platform::linux_keys
