/*
 * Covers strict integer reading with its error message, and the ASCII-only case helpers.
 */
#include <gtest/gtest.h>

#include <limits>

#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"

namespace {

TEST(ParseInteger, ReadsWholeNumbersAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        std::int64_t value;
    } accepted[] = {{"0", 0},
                    {" 12 ", 12},
                    {"-5", -5},
                    {"+7", 7},
                    {"007", 7},
                    {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                    {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()}};
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(funcoes::parseInteger(c.text), c.value);
    }
    // 9223372036854775808 is one past the largest 64-bit value, so overflow is refused like
    // malformed text. Blanks are accepted around a number but not inside it or after the sign.
    for (const char* text : {"", "  ", "-", "1.0", "1,0", "12a", "1 2", "9223372036854775808", "- 1"}) {
        SCOPED_TRACE(text);
        try {
            funcoes::parseInteger(text);
            // FAIL leaves the whole test, so later texts are not tried once one is wrongly
            // accepted.
            FAIL() << "accepted";
        } catch (const funcoes::ConversionError& error) {
            // The message carries the text untrimmed, between doubled apostrophes.
            EXPECT_EQ(std::string(error.what()),
                      "''" + std::string(text) + "'' is not a valid integer value");
        }
    }
}

TEST(SameTextIgnoringCase, ComparesAsciiLettersWithoutRegardToCase) {
    EXPECT_TRUE(funcoes::SameTextIgnoringCase("cod_cnt", "COD_CNT"));
    // A text that is only the beginning of the other does not match.
    EXPECT_FALSE(funcoes::SameTextIgnoringCase("COD_CNT", "COD_CN"));
    EXPECT_FALSE(funcoes::SameTextIgnoringCase("COD_CNT", "COD_CNX"));
    EXPECT_EQ(funcoes::UpperCaseAscii("li_cad_anexo_simples"), "LI_CAD_ANEXO_SIMPLES");
}

}  // namespace
