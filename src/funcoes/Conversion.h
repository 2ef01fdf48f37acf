#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace funcoes {

// A text that cannot be turned into a number. The message is the conversion's own,
// e.g. "'1,234,5' is not a valid floating point value".
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A whole number written as optional blanks, an optional sign and digits; anything else (or a value
// beyond 64 bits) throws invalidIntegerError with the text as passed.
std::int64_t parseInteger(std::string_view text);

// "''<text>'' is not a valid integer value", the message of a failed text-to-integer conversion.
ConversionError invalidIntegerError(std::string_view text);
// "'<text>' is not a valid floating point value", the message of a failed text-to-number conversion.
ConversionError invalidFloatingPointError(std::string_view text);

}  // namespace funcoes
