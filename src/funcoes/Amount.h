#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "funcoes/Conversion.h"

namespace funcoes {

// Fixed-point amount: a signed 64-bit count of ten-thousandths (four decimal places).
// Parsed from text as exact decimal digits, never through a double; sums and differences are exact.
class Amount {
  public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Amount() = default;
    static constexpr Amount fromTenThousandths(std::int64_t value) { return Amount(value); }
    // A whole number too large for four decimals throws ConversionError.
    static constexpr Amount fromInteger(std::int64_t value) {
        constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kScale;
        if (value > kLimit || value < -kLimit) throw ConversionError("Arithmetic overflow");
        return Amount(value * kScale);
    }

    // Accepted form: optional blanks, optional sign, digits with at most one decimal separator
    // (at least one digit in all), optional exponent (E or e, optional sign, digits), optional
    // blanks. Rounded to four decimals, halves to even. Anything else, an exponent beyond 9999
    // or an overflow throws ConversionError "'<text>' is not a valid floating point value".
    static Amount parse(std::string_view text, char decimalSeparator = ',');

    constexpr std::int64_t tenThousandths() const { return value_; }
    // Decimal text with at most four decimals and no trailing zeros: "95", "95,5", "-0,0001".
    std::string toString(char decimalSeparator = ',') const;

    // Overflow throws ConversionError("Arithmetic overflow").
    Amount operator+(Amount other) const;
    Amount operator-(Amount other) const;
    Amount& operator+=(Amount other) { return *this = *this + other; }
    Amount& operator-=(Amount other) { return *this = *this - other; }
    constexpr auto operator<=>(const Amount&) const = default;

  private:
    constexpr explicit Amount(std::int64_t value) : value_(value) {}
    std::int64_t value_ = 0;
};

// An exact decimal of any scale: unscaled digits and the number of decimals, for values stored
// "as written" (95.12345 is {9512345, 5}, 1,0 is {10, 1}: trailing zeros are kept).
struct ExactDecimal {
    // The unscaled value holds at most this many digits (the precision of a database decimal).
    static constexpr int kMaxDigits = 18;

    std::int64_t unscaled = 0;
    int decimals = 0;

    // Same accepted form as Amount::parse, kept exactly: an exponent moves the decimal point, and
    // a value that would need a negative number of decimals gets zeros instead (1.5E2 is {150, 0}).
    // A text of more decimals than kMaxDigits digits can hold keeps its first kMaxDigits digits
    // (95.1234561234567890123 is {951234561234567890, 16}): the places dropped lie past the
    // rounding digit of a database column (NUMERIC(18,6) rounds at the seventh decimal, half away
    // from zero), so the column stores the same value it would store for the whole text, for any
    // value whose integer part leaves room for that digit (below 10^11 at six decimals). A whole
    // part of more than kMaxDigits digits throws the same ConversionError.
    static ExactDecimal parse(std::string_view text, char decimalSeparator = '.');
    // Plain decimal text with all the decimals: "95.12345", "1.0", "-0.05", "150".
    std::string toString(char decimalSeparator = '.') const;
    friend bool operator==(const ExactDecimal&, const ExactDecimal&) = default;
};

}  // namespace funcoes
