#pragma once
// The one error that travels: the COM port text is not a number. It leaves the shift
// action, detection and gear selection and reaches the handler boundary in ui/.
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvanta {

class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text as a decimal integer: an optional sign and decimal digits, within 32 bits. Anything
// else (also an empty text) throws ConvertError with the message
// "'<text>' ist kein gültiger Integer-Wert": the text between single quotes. (Format strings of
// that kind write each of those quotes doubled, ''%s'', as the escaped form of one quote.)
int StrToInt(std::string_view text);

}  // namespace korvanta
