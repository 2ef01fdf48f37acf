#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"

namespace funcoes {
namespace {

// Weights of the modulus-11 sums. The second sum has one weight more, for the first check digit.
constexpr int kCpfFirstWeights[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr int kCpfSecondWeights[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr int kCnpjFirstWeights[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr int kCnpjSecondWeights[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};

// Reads one character as an integer the way a one-character text converts: only a digit does;
// a missing character converts as the empty text and fails too.
int digitAt(const std::u32string& characters, std::size_t index) {
    if (index >= characters.size()) throw invalidIntegerError("");
    const char32_t character = characters[index];
    if (character < U'0' || character > U'9') throw invalidIntegerError(utf8::encode(character));
    return static_cast<int>(character - U'0');
}

int checkDigit(int sum) {
    const int digit = 11 - sum % 11;
    return digit >= 10 ? 0 : digit;
}

int weightedSum(const std::vector<int>& digits, std::span<const int> weights) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) sum += digits[i] * weights[i];
    return sum;
}

// Every character equals the one after it, over the whole text.
bool isRepeated(const std::u32string& characters) {
    for (std::size_t i = 1; i < characters.size(); ++i) {
        if (characters[i] != characters[i - 1]) return false;
    }
    return true;
}

// The digits are read from the text as passed: no punctuation is skipped and no blank trimmed,
// and characters after the check digits only take part in the repeated-digit test.
bool hasValidCheckDigits(std::string_view text, std::span<const int> firstWeights,
                         std::span<const int> secondWeights) {
    if (Trim(text).empty()) return false;

    const std::u32string characters = utf8::decode(text);
    const std::size_t digitCount = firstWeights.size();
    std::vector<int> digits;
    for (std::size_t i = 0; i < digitCount; ++i) digits.push_back(digitAt(characters, i));

    const int first = checkDigit(weightedSum(digits, firstWeights));
    digits.push_back(first);
    const int second = checkDigit(weightedSum(digits, secondWeights));

    const bool digitsMatch = characters.size() >= digitCount + 2 &&
                             characters[digitCount] == static_cast<char32_t>(U'0' + first) &&
                             characters[digitCount + 1] == static_cast<char32_t>(U'0' + second);
    return digitsMatch && !isRepeated(characters);
}

}  // namespace

bool ValidaCPF(std::string_view text) {
    return hasValidCheckDigits(text, kCpfFirstWeights, kCpfSecondWeights);
}

bool ValidaCNPJ(std::string_view text) {
    return hasValidCheckDigits(text, kCnpjFirstWeights, kCnpjSecondWeights);
}

}  // namespace funcoes
