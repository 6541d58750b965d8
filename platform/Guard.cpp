/*
 * Runs a handler and hands the text of what it throws to a callback.
 */
#include "platform/Guard.h"

#include <exception>

namespace korvanta::platform {

void runGuarded(const ErrorHandler& onError, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        // Calling an empty onError would itself throw, past this try.
        if (onError) onError(e.what());
    } catch (...) {
        if (onError) onError("Unbekannter Fehler");
    }
}

}  // namespace korvanta::platform
