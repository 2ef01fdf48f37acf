/*
 * Decodes UTF-8 into code points and back, and counts and cuts text by character. Decoding,
 * counting and cutting by position all advance by the size decodeAt reports, so they agree on
 * where a character ends. Malformed bytes are not dropped: each becomes a character of its own,
 * which encode turns back into the same byte.
 */
#include "funcoes/Utf8.h"

namespace utf8 {
namespace {

// Malformed bytes 0x80 to 0xFF map to 0xDC80 to 0xDCFF. Valid UTF-8 never decodes to these
// surrogates, so they cannot be confused with real characters: a lone 0xE9 becomes 0xDCE9.
constexpr char32_t kRawByteBase = 0xDC00;
constexpr char32_t kReplacement = 0xFFFD;

Character rawByte(unsigned char byte) { return {kRawByteBase + byte, 1}; }

bool isRawByte(char32_t codePoint) {
    return codePoint >= kRawByteBase + 0x80 && codePoint <= kRawByteBase + 0xFF;
}

// Byte offset of the character with the given index, or the size of the text past its end.
std::size_t offsetOf(std::string_view text, std::size_t index) {
    std::size_t offset = 0;
    for (; index > 0 && offset < text.size(); --index) offset += decodeAt(text, offset).size;
    return offset;
}

}  // namespace

// The offset must lie inside the text, as the lead byte is read without a check. The size returned
// is at least 1, so loops that add it always end.
Character decodeAt(std::string_view text, std::size_t offset) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(offset);
    if (lead < 0x80) return {lead, 1};

    // The ranges of the second byte exclude overlong forms, surrogates and code points past U+10FFFF.
    std::size_t size = 0;
    char32_t codePoint = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        return rawByte(lead);
    }
    // A sequence cut off by the end of the text gives up only its lead byte; the bytes after it
    // are decoded on their own.
    if (offset + size > text.size()) return rawByte(lead);

    for (std::size_t i = 1; i < size; ++i) {
        const unsigned char next = byteAt(offset + i);
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        // Only the lead is consumed, so the byte that did not fit is read again as a possible
        // start: 0xC3 0x41 gives a raw 0xC3, then "A".
        if (next < low || next > high) return rawByte(lead);
        // Each continuation byte adds six bits: 0xC3 0xA9 starts with 3, and 3 << 6 | 0x29 is
        // 0xE9.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {codePoint, size};
}

std::u32string decode(std::string_view text) {
    std::u32string codePoints;
    for (std::size_t offset = 0; offset < text.size();) {
        const Character character = decodeAt(text, offset);
        codePoints.push_back(character.codePoint);
        offset += character.size;
    }
    return codePoints;
}

std::string encode(char32_t codePoint) {
    // Must come before the surrogate test, whose range includes the raw bytes and would replace
    // them with kReplacement.
    if (isRawByte(codePoint)) return std::string(1, static_cast<char>(codePoint - kRawByteBase));
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = kReplacement;

    const auto byte = [](char32_t value) { return static_cast<char>(value); };
    if (codePoint < 0x80) return std::string(1, byte(codePoint));
    if (codePoint < 0x800) return {byte(0xC0 | (codePoint >> 6)), byte(0x80 | (codePoint & 0x3F))};
    if (codePoint < 0x10000) {
        return {byte(0xE0 | (codePoint >> 12)), byte(0x80 | ((codePoint >> 6) & 0x3F)),
                byte(0x80 | (codePoint & 0x3F))};
    }
    return {byte(0xF0 | (codePoint >> 18)), byte(0x80 | ((codePoint >> 12) & 0x3F)),
            byte(0x80 | ((codePoint >> 6) & 0x3F)), byte(0x80 | (codePoint & 0x3F))};
}

std::string encode(std::u32string_view codePoints) {
    std::string text;
    for (const char32_t codePoint : codePoints) text += encode(codePoint);
    return text;
}

std::size_t length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); ++count) offset += decodeAt(text, offset).size;
    return count;
}

std::string substring(std::string_view text, std::size_t start, std::size_t count) {
    const std::size_t begin = offsetOf(text, start);
    // The second search starts at begin, so its result is relative and is added back. A start past
    // the end makes both offsets the text size and the result empty.
    const std::size_t end = begin + offsetOf(text.substr(begin), count);
    return std::string(text.substr(begin, end - begin));
}

std::string left(std::string_view text, std::size_t count) { return substring(text, 0, count); }

// Cuts to at most the given number of bytes without splitting a valid character. While the first
// byte left out is a continuation byte, the cut moves back: "aé" at 2 bytes gives "a". The result
// is a view into the text and must not outlive it.
std::string_view prefixBytes(std::string_view text, std::size_t bytes) {
    // Also guarantees that text[bytes] exists for the loop below.
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

}  // namespace utf8
