/*
 * Splits a number text into sign, digits, count of decimals and exponent without computing its
 * value, so that Amount::parse and ExactDecimal::parse can each fit it to their own limits. One
 * Cursor moves left to right, and scanExponent continues on it after the E. Failure is an empty
 * optional, which those two callers turn into an error.
 */
#include "funcoes/DecimalText.h"

namespace funcoes {
namespace {

bool isDigit(char character) { return character >= '0' && character <= '9'; }

// Reads the text one character at a time; running past the end reads as '\0'.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}
    char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
    bool atEnd() const { return position_ >= text_.size(); }
    void advance() { ++position_; }
    bool accept(char character) {
        if (atEnd() || peek() != character) return false;
        advance();
        return true;
    }
    void skipBlanks() {
        while (peek() == ' ') advance();
    }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

std::optional<std::int64_t> scanExponent(Cursor& cursor) {
    const bool negative = cursor.accept('-');
    if (!negative) cursor.accept('+');
    if (!isDigit(cursor.peek())) return std::nullopt;

    std::int64_t magnitude = 0;
    bool tooLarge = false;
    for (; isDigit(cursor.peek()); cursor.advance()) {
        magnitude = magnitude * 10 + (cursor.peek() - '0');
        // Clamping keeps a long run of digits from overflowing. The flag is needed because the
        // clamped value alone would look valid.
        if (magnitude > kMaxDecimalExponent) {
            tooLarge = true;
            magnitude = kMaxDecimalExponent;
        }
    }
    if (tooLarge) return std::nullopt;
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<DecimalText> scanDecimalText(std::string_view text, char decimalSeparator) {
    Cursor cursor(text);
    DecimalText number;
    cursor.skipBlanks();
    number.negative = cursor.accept('-');
    if (!number.negative) cursor.accept('+');

    bool anyDigit = false;
    bool separatorSeen = false;
    for (;; cursor.advance()) {
        // Past the end this is '\0', so the atEnd test below keeps a '\0' separator from matching
        // there.
        const char character = cursor.peek();
        if (isDigit(character)) {
            anyDigit = true;
            if (separatorSeen) ++number.fractionDigits;
            // A leading zero is not stored but still counts as a decimal: "0,05" gives digits "5"
            // and fractionDigits 2.
            if (!number.digits.empty() || character != '0') number.digits.push_back(character);
        } else if (character == decimalSeparator && !separatorSeen && !cursor.atEnd()) {
            separatorSeen = true;
        } else {
            break;
        }
    }
    // Tests the flag and not number.digits, which is also empty for a written zero.
    if (!anyDigit) return std::nullopt;

    if (cursor.accept('E') || cursor.accept('e')) {
        const auto exponent = scanExponent(cursor);
        if (!exponent) return std::nullopt;
        number.exponent = *exponent;
    }
    cursor.skipBlanks();
    if (!cursor.atEnd()) return std::nullopt;
    return number;
}

}  // namespace funcoes
