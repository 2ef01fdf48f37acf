/*
 * Checks the UTF-8 layer, which measures and cuts text by characters instead of bytes. decode
 * turns bytes into code points and encode turns them back; malformed input is carried through, not
 * refused, so text in another encoding survives unchanged.
 */
#include "funcoes/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// In malformed input, each byte that belongs to no complete valid sequence counts as one
// character.
TEST(Utf8, LengthCountsCharacters) {
    struct Case {
        std::string text;
        std::size_t length;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"ÁREA", 4},
        {"日本", 2},
        {"\xF0\x9F\x98\x80", 1},      // a character outside the basic plane
        {"\xFF", 1},                  // a byte that starts no sequence
        {"a\xC3", 2},                 // a sequence cut at the end
        {"\xC0\xAF", 2},              // an overlong form: two single bytes
        {"\xED\xA0\x80", 3},          // an encoded surrogate: three single bytes
        {"\xF4\x90\x80\x80", 4},      // past U+10FFFF
        {"\xE2\x82\xAC\xE2\x82", 3},  // a euro sign, then two bytes of an unfinished one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8::length(c.text), c.length);
    }
}

// An invalid byte becomes 0xDC00 plus its value, so 0xFF gives 0xDCFF. Valid UTF-8 never yields a
// code point in that range, so the two can't be confused.
TEST(Utf8, DecodesCodePointsAndInvalidBytes) {
    EXPECT_EQ(utf8::decode("aÁ€\xF0\x9F\x98\x80"),
              (std::u32string{U'a', U'\u00C1', U'\u20AC', U'\U0001F600'}));
    EXPECT_EQ(utf8::decode("\xFF"
                           "a"),
              (std::u32string{0xDCFF, U'a'}));
    EXPECT_EQ(utf8::decode("\xC3"), (std::u32string{0xDCC3}));
}

// This holds for malformed text only because encode turns those marked values back into the single
// bytes they came from.
TEST(Utf8, EncodeWritesBackWhatDecodeRead) {
    const std::string texts[] = {"",         "plain", "ÁREA Ç",       "€ 日本 \xF0\x9F\x98\x80",
                                 "\xFF\xFE", "a\xC3", "\xED\xA0\x80", "caf\xE9"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utf8::encode(utf8::decode(text)), text);
    }
}

// 0xD800 is a surrogate outside the range used for invalid bytes, and 0x110000 is past the last
// code point; both come out as U+FFFD.
TEST(Utf8, EncodesCharactersThatNoTextCanHoldAsReplacement) {
    EXPECT_EQ(utf8::encode(char32_t{0xD800}), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8::encode(char32_t{0x110000}), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8::encode(U'\u00C1'), "Á");
}

// A start at or past the end gives an empty text, and a count that is too large stops at the end.
TEST(Utf8, LeftAndSubstringCutByCharacters) {
    struct Case {
        std::string text;
        std::size_t start;
        std::size_t count;
        std::string expected;
    };
    const Case cases[] = {
        {"ÁREA", 0, 2, "ÁR"},
        {"ÁREA", 1, 2, "RE"},
        {"ÁREA", 2, 10, "EA"},
        {"ÁREA", 4, 1, ""},
        {"ÁREA", 9, 1, ""},
        {"ÁREA", 0, 0, ""},
        {"", 0, 3, ""},
        {"a\xFF"
         "b",
         1, 1, "\xFF"},
        {"日本語", 1, 1, "本"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " from " + std::to_string(c.start) + " count " + std::to_string(c.count));
        EXPECT_EQ(utf8::substring(c.text, c.start, c.count), c.expected);
        // left takes no start, so only rows beginning at 0 apply to it.
        if (c.start == 0) {
            EXPECT_EQ(utf8::left(c.text, c.count), c.expected);
        }
    }
    EXPECT_EQ(utf8::left("ÁREA CONSTRUÍDA", 100), "ÁREA CONSTRUÍDA");
}

}  // namespace
