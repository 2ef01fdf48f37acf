#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "funcoes/Amount.h"

namespace {

using funcoes::ConversionError;
using funcoes::ExactDecimal;

TEST(ExactDecimalParse, KeepsTheNumberAsWritten) {
    struct Case {
        std::string text;
        char separator;
        ExactDecimal expected;
    };
    const Case cases[] = {
        {"95.12345", '.', {9512345, 5}},
        {"95.12355", '.', {9512355, 5}},
        {"95,12345", ',', {9512345, 5}},
        {"1,0", ',', {10, 1}},  // trailing zeros are kept
        {"1.5E2", '.', {150, 0}},
        {"1.50E1", '.', {150, 1}},
        {"1.5e-3", '.', {15, 4}},
        {"1E-3", '.', {1, 3}},
        {"0.05", '.', {5, 2}},
        {"-0.05", '.', {-5, 2}},
        {"0", '.', {0, 0}},
        {"0.000", '.', {0, 3}},
        {"0E5", '.', {0, 0}},
        {"007", '.', {7, 0}},
        {" 2. ", '.', {2, 0}},
        {".5", '.', {5, 1}},
        {"+95", '.', {95, 0}},
        {"999999999999999999", '.', {999999999999999999, 0}},
        {"-9999999999999999.99", '.', {-999999999999999999, 2}},
        {"1E17", '.', {100000000000000000, 0}},
        {"0.000000000000000000000000000001", '.', {1, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExactDecimal::parse(c.text, c.separator), c.expected);
    }
}

TEST(ExactDecimalParse, RefusesOtherTextsAndMoreThanEighteenDigits) {
    const std::string texts[] = {
        "1000000000000000000",     // 19 digits
        "1E18",                    // 19 digits once the point has moved
        "1.00000000000000000000",  // trailing zeros count: they are kept
        "1.234,5",
        "1,5",  // the full stop is the separator here
        "",
        "abc",
        "E5",
        "1E10000",
        "1..5",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        try {
            ExactDecimal::parse(text);
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), "'" + text + "' is not a valid floating point value");
        }
    }
}

TEST(ExactDecimalToString, WritesPlainDecimalText) {
    struct Case {
        ExactDecimal value;
        std::string text;
    };
    const Case cases[] = {
        {{9512345, 5}, "95.12345"}, {{10, 1}, "1.0"},  {{5, 2}, "0.05"}, {{-5, 2}, "-0.05"},
        {{150, 0}, "150"},          {{0, 3}, "0.000"}, {{0, 0}, "0"},    {{-9512345, 5}, "-95.12345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.toString(), c.text);
        EXPECT_EQ(ExactDecimal::parse(c.text), c.value);
    }
    EXPECT_EQ((ExactDecimal{9512345, 5}.toString(',')), "95,12345");
    EXPECT_EQ((ExactDecimal{std::numeric_limits<std::int64_t>::min(), 0}.toString()), "-9223372036854775808");
}

}  // namespace
