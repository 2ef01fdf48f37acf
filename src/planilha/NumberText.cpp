/*
 * Writes doubles as decimal text in general or currency style. Both public functions start from
 * significantDigits, which rounds to 15 digits and splits the value into sign, digits and
 * exponent; the later steps then work on decimal characters instead of binary fractions. fixedText
 * and exponentText lay those digits out, and currencyText does its own rounding when there are
 * more than four decimals. An empty digits string stands for zero, and callers have to test for it
 * before the layout functions read the digits.
 */
#include "planilha/NumberText.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace planilha {

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kCurrencyDecimals = 4;

// The value rounded to 15 significant digits: digits without trailing zeros ("0" for zero) and
// the decimal exponent of the first digit, so that 1234.5 is {"12345", 3}.
struct SignificantDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

SignificantDigits significantDigits(double value) {
    // to_chars does not depend on the C locale, unlike printf.
    char buffer[64];
    // 14 digits after the point make 15 in all: 1234.5 becomes "1.23450000000000e+03".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                      kSignificantDigits - 1);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    SignificantDigits out;
    if (!text.empty() && text.front() == '-') {
        out.negative = true;
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') out.digits += c;
    }
    std::string_view exponent = text.substr(e + 1);
    // from_chars does not accept a leading '+'.
    if (!exponent.empty() && exponent.front() == '+') exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), out.exponent);

    while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
    // Zero, negative zero too, loses its sign and its digits here, and the callers write a plain
    // "0" for it.
    if (out.digits == "0") return {};
    return out;
}

// digits × 10^(exponent − len + 1) in plain decimal notation.
std::string fixedText(const SignificantDigits& number, char decimalSeparator) {
    const int length = static_cast<int>(number.digits.size());
    std::string integerPart;
    std::string fraction;
    if (number.exponent < 0) {
        integerPart = "0";
        // 0.00123 is {"123", -3}: two zeros go before the digits.
        fraction = std::string(static_cast<std::size_t>(-number.exponent - 1), '0') + number.digits;
    } else if (number.exponent + 1 >= length) {
        // 1200 is {"12", 3}: two zeros fill the number up to the units.
        integerPart =
            number.digits + std::string(static_cast<std::size_t>(number.exponent + 1 - length), '0');
    } else {
        integerPart = number.digits.substr(0, static_cast<std::size_t>(number.exponent + 1));
        fraction = number.digits.substr(static_cast<std::size_t>(number.exponent + 1));
    }
    std::string text = number.negative ? "-" : "";
    text += integerPart;
    if (!fraction.empty()) text += decimalSeparator + fraction;
    return text;
}

std::string exponentText(const SignificantDigits& number, char decimalSeparator) {
    std::string text = number.negative ? "-" : "";
    text += number.digits.front();
    if (number.digits.size() > 1) text += decimalSeparator + number.digits.substr(1);
    return text + "E" + std::to_string(number.exponent);
}

}  // namespace

std::string generalNumberText(double value, char decimalSeparator) {
    const SignificantDigits number = significantDigits(value);
    if (number.digits.empty()) return "0";
    // Chosen after the rounding: 999999999999999.9 has already become 1E15 here and takes the
    // exponent form.
    if (number.exponent >= -5 && number.exponent < kSignificantDigits)
        return fixedText(number, decimalSeparator);
    return exponentText(number, decimalSeparator);
}

std::string currencyText(double value, char decimalSeparator) {
    SignificantDigits number = significantDigits(value);
    if (number.digits.empty()) return "0";
    if (number.exponent >= kSignificantDigits) return exponentText(number, decimalSeparator);

    const int length = static_cast<int>(number.digits.size());
    // 1234.56789 has 9 digits and exponent 3, so 5 decimals; 8 digits are kept and the dropped 9
    // rounds them up to 1234.5679.
    const int decimals = length - 1 - number.exponent;
    if (decimals <= kCurrencyDecimals) return fixedText(number, decimalSeparator);

    // Keep the digits down to the fourth decimal and round the rest away, halves to even.
    const int kept = length - (decimals - kCurrencyDecimals);
    // The first digit then lies past the fifth decimal, too small to round up to 0.0001.
    if (kept < 0) return "0";
    std::int64_t scaled = 0;  // the value in ten-thousandths
    for (int i = 0; i < kept; ++i) scaled = scaled * 10 + (number.digits[static_cast<std::size_t>(i)] - '0');
    const int firstDropped = number.digits[static_cast<std::size_t>(kept)] - '0';
    const bool moreDropped = kept + 1 < length;  // digits carry no trailing zeros: anything left is non-zero
    // 0.00005 goes to 0 and 0.00015 to 0.0002; a further digit, as in 0.000051, breaks the tie
    // upwards.
    if (firstDropped > 5 || (firstDropped == 5 && (moreDropped || scaled % 2 == 1))) ++scaled;
    // Tested before the sign is written, so a tiny negative amount is "0" and not "-0".
    if (scaled == 0) return "0";

    std::string digits = std::to_string(scaled);
    if (digits.size() <= kCurrencyDecimals) {
        // Five digits or more leave one for the integer part: 12 becomes "00012" and then 0.0012.
        digits.insert(0, kCurrencyDecimals + 1 - digits.size(), '0');
    }
    std::string integerPart = digits.substr(0, digits.size() - kCurrencyDecimals);
    std::string fraction = digits.substr(digits.size() - kCurrencyDecimals);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();

    std::string text = number.negative ? "-" : "";
    text += integerPart;
    if (!fraction.empty()) text += decimalSeparator + fraction;
    return text;
}

}  // namespace planilha
