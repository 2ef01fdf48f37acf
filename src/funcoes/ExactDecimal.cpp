/*
 * Converts between text and ExactDecimal, keeping the decimals as written where Amount rounds to a
 * fixed scale. Parsing first fills a negative number of decimals with zeros, then cuts surplus
 * decimals, and converts only when the digits are sure to fit.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "funcoes/Amount.h"
#include "funcoes/DecimalText.h"

namespace funcoes {

ExactDecimal ExactDecimal::parse(std::string_view text, char decimalSeparator) {
    const auto number = scanDecimalText(text, decimalSeparator);
    if (!number) throw invalidFloatingPointError(text);

    std::string digits = number->digits;
    // For 1.5E2 this is 1 - 2 = -1, so the digits "15" gain one zero and become 150.
    std::int64_t decimals = number->fractionDigits - number->exponent;
    if (decimals < 0) {
        // The exponent moves the point past the written digits: zeros fill the places.
        if (!digits.empty()) {
            if (static_cast<std::int64_t>(digits.size()) - decimals > kMaxDigits) {
                throw invalidFloatingPointError(text);
            }
            digits.append(static_cast<std::size_t>(-decimals), '0');
        }
        // Zero has no digits to pad, so 0E5 skips the size limit and ends as {0, 0}.
        decimals = 0;
    }
    if (digits.size() > static_cast<std::size_t>(kMaxDigits)) {
        // Decimals beyond what the digits hold are cut, never the whole part.
        const auto excess = static_cast<std::int64_t>(digits.size()) - kMaxDigits;
        // An excess above the number of decimals would cut into the whole part: 20 digits with 1
        // decimal have an excess of 2 and are refused.
        if (excess > decimals) throw invalidFloatingPointError(text);
        digits.resize(static_cast<std::size_t>(kMaxDigits));
        decimals -= excess;
    }
    if (decimals > std::numeric_limits<int>::max()) throw invalidFloatingPointError(text);

    // At most 18 digits always fit 64 bits.
    const std::int64_t magnitude = digits.empty() ? 0 : std::stoll(digits);
    return ExactDecimal{number->negative ? -magnitude : magnitude, static_cast<int>(decimals)};
}

std::string ExactDecimal::toString(char decimalSeparator) const {
    const bool negative = unscaled < 0;
    const auto unsignedValue = static_cast<std::uint64_t>(unscaled);
    std::string digits = std::to_string(negative ? 0 - unsignedValue : unsignedValue);
    if (decimals > 0) {
        const auto places = static_cast<std::size_t>(decimals);
        // Leaves at least one digit before the separator: {-5, 2} goes from "5" to "005" and reads
        // "-0.05".
        if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
        digits.insert(digits.size() - places, 1, decimalSeparator);
    } else if (decimals < 0 && unscaled != 0) {
        // parse never gives negative decimals, but a value built directly can: {5, -2} reads
        // "500".
        digits.append(static_cast<std::size_t>(-static_cast<std::int64_t>(decimals)), '0');
    }
    return negative ? "-" + digits : digits;
}

}  // namespace funcoes
