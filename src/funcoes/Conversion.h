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

namespace funcoes {

// A character that the code page of the database (WIN1252) cannot hold, met while converting a
// value to it. Keeps the value and the character, so that the caller can name where they came from.
class CharacterOutsideCodePage : public ConversionError {
  public:
    CharacterOutsideCodePage(std::string value, std::string character, char32_t codePoint);
    const std::string& value() const { return value_; }
    const std::string& character() const { return character_; }
    char32_t codePoint() const { return codePoint_; }

  private:
    std::string value_;
    std::string character_;
    char32_t codePoint_;
};

// UTF-8 (our texts) to Windows-1252 (the database's) and back. A character outside the code page
// throws CharacterOutsideCodePage; no question mark is ever put in its place.
std::string ToWin1252(std::string_view utf8Text);
std::string FromWin1252(std::string_view bytes);

}  // namespace funcoes
