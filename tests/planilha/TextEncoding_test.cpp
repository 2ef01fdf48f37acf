/*
 * Checks the conversions that bring workbook text to UTF-8: the _xHHHH_ escapes of xlsx strings,
 * UTF-16, and the 8-bit code pages. Malformed escapes stay as written, lone surrogates become
 * U+FFFD, and an unknown code page is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "planilha/ReadFailure.h"
#include "planilha/TextEncoding.h"

namespace {

TEST(DecodeXmlEscapes, TurnsEscapesIntoCharacters) {
    // An escape needs exactly four hex digits and both underscores. Decoded text is not scanned
    // again: _x005F_ gives "_", and the x000D_ after it stays literal.
    const std::pair<std::string, std::string> cases[] = {
        {"sem escapes", "sem escapes"},
        {"linha_x000D_", "linha\r"},
        {"a_x0009_b", "a\tb"},
        {"_x00e9_ e _x00E9_", "é e é"},
        {"_x005F_x000D_", "_x000D_"},            // the escaped underscore keeps the rest literal
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {"_xD83D_", "\xEF\xBF\xBD"},             // a lone surrogate
        {"_x12_", "_x12_"},
        {"_x00G1_", "_x00G1_"},
        {"fim_x0041", "fim_x0041"},
        {"nome_do_campo", "nome_do_campo"},
    };
    for (const auto& [escaped, expected] : cases) {
        SCOPED_TRACE(escaped);
        EXPECT_EQ(planilha::decodeXmlEscapes(escaped), expected);
    }
}

TEST(Utf8FromUtf16, ConvertsPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(planilha::utf8FromUtf16(u"ação Ω 日本"), "ação Ω 日本");
    EXPECT_EQ(planilha::utf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A low surrogate with no high one before it; the final 0 ends the string.
    const char16_t lone[] = {u'a', 0xDC00, u'b', 0};
    // The literal is split because "b" is a hex digit and would otherwise join the \xBD escape.
    EXPECT_EQ(planilha::utf8FromUtf16(lone),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(CodePageDecoder, ConvertsWindowsAndDosCodePages) {
    EXPECT_EQ(planilha::CodePageDecoder().toUtf8("Cora\xE7\xE3o \x80 \x89"), "Coração € ‰");
    EXPECT_EQ(planilha::CodePageDecoder(1252).toUtf8("\x81"), "\xC2\x81");  // undefined in 1252: kept
    // Under 1200 each byte becomes the code point of the same value, so 0x80 gives U+0080 and not
    // the euro sign.
    EXPECT_EQ(planilha::CodePageDecoder(1200).toUtf8("\xE9\x80"), "é\xC2\x80");
    EXPECT_EQ(planilha::CodePageDecoder(850).toUtf8("\x87\x82"), "çé");
    EXPECT_EQ(planilha::CodePageDecoder(1251).toUtf8("\xC4\xE0"), "Да");
    EXPECT_EQ(planilha::CodePageDecoder(10000).toUtf8("\x8D"), "ç");
}

TEST(CodePageDecoder, RefusesAnUnknownCodePage) {
    try {
        // The constructor itself must throw, before any text is converted.
        planilha::CodePageDecoder decoder(12345);
        FAIL() << "code page 12345 does not exist";
    } catch (const planilha::ReadFailure& failure) {
        EXPECT_STREQ(failure.what(), "página de código 12345 não suportada");
    }
}

}  // namespace
