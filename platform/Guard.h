#pragma once
// The edge where an error leaves our logic: every timer event, menu command, shortcut and device
// event runs through runGuarded, so that an exception never crosses an event loop.
#include <functional>
#include <string>

namespace korvanta::platform {

// The one place an error that leaves our logic is reported; called on the UI thread with the
// error's message.
using ErrorHandler = std::function<void(const std::string& message)>;

// Runs one handler of our logic; an exception goes to the error handler instead of further up.
void runGuarded(const ErrorHandler& onError, const std::function<void()>& handler);

}  // namespace korvanta::platform
