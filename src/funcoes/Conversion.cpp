/*
 * Turns text into a 64-bit integer and builds the conversion errors. The two builders only return
 * an error; the caller throws it, quoting the text as it was passed, blanks included.
 */
#include "funcoes/Conversion.h"

namespace funcoes {

std::int64_t parseInteger(std::string_view text) {
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    const std::string_view number = text.substr(first, last - first);
    std::size_t i = (!number.empty() && (number[0] == '-' || number[0] == '+')) ? 1 : 0;
    if (i == number.size()) throw invalidIntegerError(text);
    const bool negative = number[0] == '-';
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (c < '0' || c > '9') throw invalidIntegerError(text);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so magnitude never wraps. At 922337203685477580 a positive
        // number accepts a final 7, but for an 8 the right side is 922337203685477579 and the text
        // is refused.
        if (magnitude > (limit - digit) / 10) throw invalidIntegerError(text);
        magnitude = magnitude * 10 + digit;
    }
    // Unsigned subtraction wraps, so a magnitude of 2^63 becomes the lowest 64-bit value without
    // signed overflow.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

ConversionError invalidIntegerError(std::string_view text) {
    return ConversionError("''" + std::string(text) + "'' is not a valid integer value");
}

ConversionError invalidFloatingPointError(std::string_view text) {
    return ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace funcoes
