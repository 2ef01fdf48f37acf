#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace funcoes {

// Fixed-point amount: a signed 64-bit count of ten-thousandths (four decimal places).
// Parsed from text as exact decimal digits, never through a double; sums and differences are exact.
class Amount {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Amount() = default;
    static constexpr Amount fromTenThousandths(std::int64_t value) { return Amount(value); }
    static constexpr Amount fromInteger(std::int64_t value) { return Amount(value * kScale); }

    // Accepted form: optional blanks, optional sign, digits with at most one decimal separator,
    // optional exponent (E, optional sign, digits), optional blanks. Rounded to four decimals,
    // halves to even. Anything else, or an overflow, throws ConversionError
    // "'<text>' is not a valid floating point value".
    static Amount parse(std::string_view text, char decimalSeparator = ',');

    constexpr std::int64_t tenThousandths() const { return value_; }
    // Decimal text with at most four decimals and no trailing zeros: "95", "95,5", "-0,0001".
    std::string toString(char decimalSeparator = ',') const;

    // Overflow throws ConversionError like an unparseable text would.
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
// "as written" (95.12345 is {9512345, 5}).
struct ExactDecimal {
    std::int64_t unscaled = 0;
    int decimals = 0;

    // Same accepted form as Amount::parse, kept exactly (an exponent moves the decimal point).
    static ExactDecimal parse(std::string_view text, char decimalSeparator = '.');
    std::string toString(char decimalSeparator = '.') const;
    friend bool operator==(const ExactDecimal&, const ExactDecimal&) = default;
};

}  // namespace funcoes
