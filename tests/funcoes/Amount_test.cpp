/*
 * Pins down funcoes::Amount, a decimal number held as a signed 64-bit count of ten-thousandths,
 * through its text form, rounding and arithmetic. The parse tests compare the raw count, so a
 * wrong reading can't be masked by an equally wrong toString. Later tests build many of their
 * operands with parse, so a fault there shows up in them as well. Text or results that don't fit
 * must raise ConversionError instead of wrapping or clamping.
 */
#include "funcoes/Amount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using funcoes::Amount;
using funcoes::ConversionError;

// The negative side reaches one unit further than the positive one, which several range and
// overflow cases below depend on.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Builds an amount from its raw count without going through parse: units(955000) is 95,5.
Amount units(std::int64_t tenThousandths) { return Amount::fromTenThousandths(tenThousandths); }

// The exponent moves the decimal point before the value is scaled: 15E-1 is 1,5 and so 15000
// units. The number of digits is no ground for refusal, so long runs of zeros must not overflow
// whatever collects the digits.
TEST(AmountParse, ReadsTheAcceptedForm) {
    struct Case {
        std::string text;
        std::int64_t tenThousandths;
    };
    const Case cases[] = {
        {"95", 950000},
        {"95,5", 955000},
        {"0", 0},
        {"-0", 0},
        {"0,0", 0},
        {" 12,5 ", 125000},
        {"+7", 70000},
        {"-3", -30000},
        {"5,", 50000},
        {",5", 5000},
        {"-,5", -5000},
        {"1E3", 10000000},
        {"1,5e2", 1500000},
        {"1,5E+2", 1500000},
        {"15E-1", 15000},
        {"1E-4", 1},
        {"5,E2", 5000000},
        {"0E9999", 0},
        {"1E-9999", 0},
        {"000000000000000000000000000000000000012,5", 125000},
        {"1,0000000000000000000000000000000000000001", 10000},  // 40 decimals, read exactly
        {"0,000000000000000000000000000000000000000000001E45", 10000},
        {"922337203685477,5807", kMax},
        {"-922337203685477,5808", kMin},
        {"922337203685477,58069", kMax},  // rounds up into the largest value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Amount::parse(c.text).tenThousandths(), c.tenThousandths);
    }
}

// An exact half goes to the even neighbour: 95,12345 is 951234,5 units and becomes 951234, while
// 95,12355 is 951235,5 and becomes 951236. Every dropped digit counts in deciding whether it is an
// exact half, so a lone 1 far to the right lifts the first case to 951235.
TEST(AmountParse, RoundsToFourDecimalsHalvesToEven) {
    struct Case {
        std::string text;
        std::int64_t tenThousandths;
    };
    const Case cases[] = {
        {"95,12345", 951234},  // a half after an even digit stays
        {"95,12355", 951236},  // a half after an odd digit goes up
        {"-95,12345", -951234},
        {"-95,12355", -951236},
        {"0,00005", 0},
        {"-0,00005", 0},
        {"0,00015", 2},
        {"-0,00015", -2},
        {"0,00025", 2},
        {"0,00035", 4},
        {"95,12345000000000000000000000000000001", 951235},  // just over a half
        {"95,1234499999999999999999999999999999", 951234},   // just under a half
        {"95,1234561234567890123", 951235},
        {"10,00000000000000000000", 100000},
        {"0,00006", 1},
        {"0,000049", 0},
        {"5E-5", 0},
        {"15E-5", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Amount::parse(c.text).tenThousandths(), c.tenThousandths);
    }
}

// The separator given replaces the default instead of joining it, so a comma is refused once '.'
// is passed.
TEST(AmountParse, FollowsTheDecimalSeparatorGiven) {
    EXPECT_EQ(Amount::parse("95.5", '.').tenThousandths(), 955000);
    EXPECT_EQ(Amount::parse("95.12355", '.').tenThousandths(), 951236);
    EXPECT_THROW(Amount::parse("95,5", '.'), ConversionError);
    EXPECT_THROW(Amount::parse("95.5"), ConversionError);  // the comma is the default separator
}

// The range applies to the rounded value: 922337203685477,58075 lies halfway and its even
// neighbour is one unit too large. The exponent has a limit of its own, whatever the value: 0E9999
// reads as zero, yet 0E10000 is refused.
TEST(AmountParse, RefusesEverythingElseWithTheTextAsPassed) {
    const std::string texts[] = {
        "",
        " ",
        "1,234,5",  // a thousands separator, full stops already turned into commas
        "1.234,5",
        "1,2,3",
        "abc",
        "12a",
        "-",
        "+",
        ",",
        "-,",
        "E5",
        ",E5",
        "1E",
        "1E+",
        "1e5x",
        "--1",
        "+-1",
        "1 000",
        "- 1",
        "1,5 E2",
        "1E5,5",
        "\t1",  // only blanks (code 32) may surround the number
        "１",
        "922337203685477,5808",   // one unit past the largest value
        "-922337203685477,5809",  // one unit past the smallest value
        "922337203685477,58075",  // a half that rounds up past the largest value
        "1E15",
        "99999999999999999999999",
        "1E10000",  // an absurd exponent
        "0E10000",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        try {
            Amount::parse(text);
            // Reached only when parse returned; it records the failure without leaving the loop,
            // so the remaining texts are still tried.
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError& error) {
            // The right side is a std::string, so the contents are compared and not the pointers.
            EXPECT_EQ(error.what(), "'" + text + "' is not a valid floating point value");
        }
    }
}

// kMin has no positive counterpart in 64 bits, so its digits can't be obtained by plainly negating
// the count.
TEST(AmountToString, WritesAtMostFourDecimalsWithoutTrailingZeros) {
    struct Case {
        std::int64_t tenThousandths;
        std::string text;
    };
    const Case cases[] = {
        {950000, "95"},
        {955000, "95,5"},
        {-12500, "-1,25"},
        {0, "0"},
        {1, "0,0001"},
        {-1, "-0,0001"},
        {951234, "95,1234"},
        {100, "0,01"},
        {10000, "1"},
        {kMax, "922337203685477,5807"},
        {kMin, "-922337203685477,5808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(units(c.tenThousandths).toString(), c.text);
        // The written text must read back as the same count, at both limits too.
        EXPECT_EQ(Amount::parse(c.text), units(c.tenThousandths));
    }
    EXPECT_EQ(units(955000).toString('.'), "95.5");
}

TEST(AmountArithmetic, SumsAndDifferencesAreExact) {
    const Amount previous = Amount::parse("80");
    const Amount stored = Amount::parse("200");
    const Amount measured = Amount::parse("95");
    EXPECT_EQ(stored + (measured - previous), Amount::parse("215"));
    EXPECT_EQ(Amount::parse("0,1") + Amount::parse("0,2"), Amount::parse("0,3"));
    EXPECT_EQ(Amount::parse("50") - Amount::parse("95,5"), Amount::parse("-45,5"));
    EXPECT_EQ(units(kMax) + units(kMin), units(-1));

    Amount total = Amount::parse("1,25");
    total += Amount::parse("2");
    total -= Amount::parse("0,0001");
    // 12500 + 20000 - 1 units.
    EXPECT_EQ(total, units(32499));
}

// The last two cases rule out subtracting by negating the right operand, because -kMin does not
// fit: 0 - kMin is kMax + 1 and must fail, while -1 - kMin is exactly kMax and must succeed.
TEST(AmountArithmetic, OverflowIsAnError) {
    EXPECT_THROW(units(kMax) + units(1), ConversionError);
    EXPECT_THROW(units(kMin) + units(-1), ConversionError);
    EXPECT_THROW(units(kMin) - units(1), ConversionError);
    EXPECT_THROW(units(kMax) - units(-1), ConversionError);
    EXPECT_THROW(units(0) - units(kMin), ConversionError);
    EXPECT_EQ(units(-1) - units(kMin), units(kMax));
}

TEST(Amount, ComparesAndBuildsFromWholeNumbers) {
    EXPECT_EQ(Amount::fromInteger(95), Amount::parse("95"));
    EXPECT_EQ(Amount::fromInteger(-3).tenThousandths(), -30000);
    EXPECT_LT(Amount::parse("-0,0001"), Amount());
    EXPECT_GT(Amount::parse("95,12355"), Amount::parse("95,12345"));
    EXPECT_EQ(Amount::parse("95,5"), Amount::parse("95.5", '.'));
    // kMax / 10000 is 922337203685477, the largest whole number whose count still fits; one more
    // must be refused on either side of zero.
    EXPECT_THROW(Amount::fromInteger(kMax / 10000 + 1), ConversionError);
    EXPECT_THROW(Amount::fromInteger(-(kMax / 10000) - 1), ConversionError);
}

}  // namespace
