#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 texts counted in characters (code points) rather than bytes. A byte that does not start a
// well-formed sequence counts as one character of its own and is kept as it is: no text is ever
// refused or altered by reading it.
namespace utf8 {

// One character read at a byte offset: its code point and the number of bytes it takes.
struct Character {
    char32_t codePoint;
    std::size_t size;
};

// A byte b that is not part of a well-formed sequence reads as the code point 0xDC00 + b, a lone
// surrogate that no real text holds, so that encode() writes the same byte back.
Character decodeAt(std::string_view text, std::size_t offset);
std::u32string decode(std::string_view text);
std::string encode(char32_t codePoint);
std::string encode(std::u32string_view codePoints);

// Number of characters.
std::size_t length(std::string_view text);
// The characters from index `start` (counting from 0), at most `count` of them; cut at the end.
std::string substring(std::string_view text, std::size_t start, std::size_t count);
// The first `count` characters (the whole text when it is shorter).
std::string left(std::string_view text, std::size_t count);
// The longest start of the text of at most `bytes` bytes that splits no character.
std::string_view prefixBytes(std::string_view text, std::size_t bytes);

}  // namespace utf8
