#include "output/ConvertError.h"

#include <cstdint>

namespace korvanta {

int StrToInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t magnitude = 0;
    bool valid = !digits.empty();
    for (const char ch : digits) {
        if (ch < '0' || ch > '9' || magnitude > (std::int64_t{1} << 31)) {
            valid = false;
            break;
        }
        magnitude = magnitude * 10 + (ch - '0');
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (!valid || value < INT32_MIN || value > INT32_MAX)
        throw ConvertError("'" + std::string(text) + "' ist kein gültiger Integer-Wert");
    return static_cast<int>(value);
}

}  // namespace korvanta
