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

// Written with more digits than a database decimal holds, a number keeps its first eighteen: what
// is cut lies past the digit at which a NUMERIC(18,6) column rounds, so the column stores the
// number as written, rounded at its scale.
TEST(ExactDecimalParse, KeepsTheFirstEighteenDigitsOfALongerNumber) {
    struct Case {
        std::string text;
        ExactDecimal expected;
        std::string atSixDecimals;  // what a NUMERIC(18,6) column makes of it: half away from zero
    };
    const Case cases[] = {
        {"95.1234561234567890123", {951234561234567890, 16}, "95.123456"},
        {"10.00000000000000000000", {100000000000000000, 16}, "10.000000"},  // trailing zeros are kept
        {"1.00000000000000000000", {100000000000000000, 17}, "1.000000"},
        {"95.1234565000000000001", {951234565000000000, 16}, "95.123457"},
        {"-95.1234565000000000001", {-951234565000000000, 16}, "-95.123457"},
        {"0.1234564999999999999999", {123456499999999999, 18}, "0.123456"},  // cut, not rounded up
        {"12345678901.1234565999", {123456789011234565, 7}, "12345678901.123457"},
        {"95.1234561234567890123E1", {951234561234567890, 15}, "951.234561"},
    };
    // The column's rounding: the digits past the sixth decimal go, the first of them at 5 or above
    // adds one unit away from zero.
    const auto atSixDecimals = [](const ExactDecimal& value) {
        std::int64_t unscaled = value.unscaled;
        int decimals = value.decimals;
        int dropped = 0;
        for (; decimals > 6; --decimals) {
            dropped = static_cast<int>(unscaled % 10);
            unscaled /= 10;
        }
        if (dropped >= 5) ++unscaled;
        if (dropped <= -5) --unscaled;
        ExactDecimal rounded{unscaled, decimals};
        for (; rounded.decimals < 6; ++rounded.decimals) rounded.unscaled *= 10;
        return rounded.toString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ExactDecimal parsed = ExactDecimal::parse(c.text);
        EXPECT_EQ(parsed, c.expected);
        EXPECT_EQ(atSixDecimals(parsed), c.atSixDecimals);
        EXPECT_EQ(ExactDecimal::parse(parsed.toString()), parsed);
    }
    // A whole part of eighteen digits keeps it, its decimals go.
    EXPECT_EQ(ExactDecimal::parse("123456789012345678.9"), (ExactDecimal{123456789012345678, 0}));
}

TEST(ExactDecimalParse, RefusesOtherTextsAndAWholePartOfMoreThanEighteenDigits) {
    const std::string texts[] = {
        "1000000000000000000",    // 19 digits
        "1E18",                   // 19 digits once the point has moved
        "1234567890123456789.5",  // a whole part of 19 digits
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
