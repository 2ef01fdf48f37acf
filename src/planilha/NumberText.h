#pragma once

#include <string>

namespace planilha {

// A number as the spreadsheet's general format writes it: at most 15 significant digits, no
// trailing zeros, no thousands separator; fixed notation for 1E-5 <= |value| < 1E15, otherwise
// an exponent ("1E20", "1,23456789012346E15", "1E-6").
std::string generalNumberText(double value, char decimalSeparator);

// A currency value: the same digits rounded to at most four decimals, halves to even.
std::string currencyText(double value, char decimalSeparator);

}  // namespace planilha
