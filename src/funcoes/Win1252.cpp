// Conversion between UTF-8 and Windows-1252, the character set the product's database speaks.

#include <fmt/format.h>

#include <cstdint>

#include "funcoes/Conversion.h"
#include "funcoes/Utf8.h"

namespace funcoes {

namespace {

// Bytes 0x80 to 0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF are their own byte; the rest are looked up in
// kHigh, whose index plus 0x80 is the byte. U+20AC sits at index 0 and gives 0x80, U+0178 at index
// 31 gives 0x9F. The result is -1 when no byte stands for the character.
int byteOf(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == code) return 0x80 + i;
    return -1;
}

}  // namespace

// The message is formatted in the base initializer, which runs before the members are built, so
// both strings are still whole there and are moved from only afterwards.
CharacterOutsideCodePage::CharacterOutsideCodePage(std::string value, std::string character,
                                                   char32_t codePoint)
    : ConversionError(fmt::format("O valor \"{}\" tem o caractere \"{}\" (U+{:04X}), que o conjunto de "
                                  "caracteres WIN1252 do banco não representa",
                                  value, character, static_cast<std::uint32_t>(codePoint))),
      value_(std::move(value)),
      character_(std::move(character)),
      codePoint_(codePoint) {}

std::string ToWin1252(std::string_view utf8Text) {
    std::string out;
    // Enough for the whole result: each character takes at least one byte in UTF-8 and exactly one
    // here.
    out.reserve(utf8Text.size());
    for (std::size_t i = 0; i < utf8Text.size();) {
        const unsigned char first = static_cast<unsigned char>(utf8Text[i]);
        if (first < 0x80) {  // the common case, without decoding
            out.push_back(static_cast<char>(first));
            ++i;
            continue;
        }
        // "é" (C3 A9) decodes to U+00E9 with size 2 and becomes the single byte 0xE9. A malformed
        // byte b arrives as 0xDC00 + b, which byteOf() does not find, so it is refused like any
        // unrepresentable character.
        const auto [code, size] = utf8::decodeAt(utf8Text, i);
        const int byte = byteOf(code);
        if (byte < 0)
            throw CharacterOutsideCodePage(std::string(utf8Text), std::string(utf8Text.substr(i, size)),
                                           code);
        out.push_back(static_cast<char>(byte));
        i += size;
    }
    return out;
}

std::string FromWin1252(std::string_view bytes) {
    std::string out;
    // Only a starting size: bytes from 0x80 up take two or three bytes in UTF-8, so the string may
    // still grow.
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else if (byte >= 0xA0) {
            out += utf8::encode(byte);
        } else {
            // 0x80 gives U+20AC from index 0; 0x81, undefined in the table, becomes the control
            // character U+0081 instead of an error.
            const char16_t mapped = kHigh[byte - 0x80];
            out += utf8::encode(mapped != 0 ? mapped : byte);
        }
    }
    return out;
}

}  // namespace funcoes
