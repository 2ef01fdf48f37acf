#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace funcoes {

// A number text taken apart without losing a digit: its value is digits × 10^(exponent − fractionDigits).
struct DecimalText {
    bool negative = false;
    // Every digit written before the exponent, the separator left out and leading zeros removed
    // ("" when the number is zero). Trailing zeros stay: they are part of what was written.
    std::string digits;
    // How many digits were written after the decimal separator.
    std::int64_t fractionDigits = 0;
    std::int64_t exponent = 0;
};

// Exponents beyond this magnitude are refused rather than expanded into digits.
inline constexpr std::int64_t kMaxDecimalExponent = 9999;

// Accepts optional blanks, an optional sign, digits with at most one decimal separator (at least
// one digit in all), an optional exponent (E or e, an optional sign, digits) and optional blanks.
// Anything else gives no value.
std::optional<DecimalText> scanDecimalText(std::string_view text, char decimalSeparator);

}  // namespace funcoes
