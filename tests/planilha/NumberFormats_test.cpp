/*
 * Decides from a number format whether a numeric cell is a plain number, a date or a currency. One
 * test classifies format codes directly; the others go through NumberFormats, which looks at a
 * built-in id first and at the defined codes for the rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "planilha/NumberFormats.h"

namespace {

using planilha::CellKind;

struct FormatCase {
    std::string code;
    CellKind kind;
};

TEST(NumberFormatKind, TellsDatesAndCurrencyFromPlainNumbers) {
    // Letters count as date parts only when they are live: the d of [Red], of a quoted text or
    // after a backslash is not, nor is the m that follows an asterisk as fill. Brackets around h,
    // mm or s mean elapsed time and stay dates. [$-416] names a locale without a symbol, so it
    // makes no currency, while [$R$-416] does. When a code has both a symbol and date parts, the
    // date wins.
    const FormatCase cases[] = {
        {"General", CellKind::Number},
        {"0.00", CellKind::Number},
        {"#,##0.00", CellKind::Number},
        {"0.00%", CellKind::Number},
        {"0.00E+00", CellKind::Number},
        {"##0.0E+0", CellKind::Number},
        {"@", CellKind::Number},
        {"0 \"dias/mês\"", CellKind::Number},
        {"[Red]0.00", CellKind::Number},
        {"#,##0;[Red]-#,##0", CellKind::Number},
        {"[$-416]#,##0.00", CellKind::Number},
        {"0\\d", CellKind::Number},
        {"0_)", CellKind::Number},
        {"_-* #,##0.00_-", CellKind::Number},
        {"*m0", CellKind::Number},
        {"[<=9999999]###-####;(###) ###-####", CellKind::Number},

        {"dd/mm/yyyy", CellKind::Date},
        {"d", CellKind::Date},
        {"mm\\-dd\\-yy", CellKind::Date},
        {"DD/MM/YYYY\\ HH:MM:SS", CellKind::Date},
        {"[$-416]dd/mm/yyyy", CellKind::Date},
        {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", CellKind::Date},
        {"h:mm AM/PM", CellKind::Date},
        {"mm:ss.0", CellKind::Date},
        {"[h]:mm:ss", CellKind::Date},
        {"[mm]:ss", CellKind::Date},
        {"[s]", CellKind::Date},
        {"yyyy", CellKind::Date},
        {"[Blue]dd/mm/yyyy", CellKind::Date},
        {"\"dia\" d", CellKind::Date},

        {"[$R$-416] #,##0.00", CellKind::Currency},
        {"[$R$-416]\\ #,##0.00", CellKind::Currency},
        {"\"R$\" #,##0.00", CellKind::Currency},
        {"\"$\"#,##0.00_);(\"$\"#,##0.00)", CellKind::Currency},
        {"$#,##0.00", CellKind::Currency},
        {"\\$0.00", CellKind::Currency},
        {"#,##0.00 €", CellKind::Currency},
        {"[$€-2] #,##0.00", CellKind::Currency},
        {"£#,##0", CellKind::Currency},
        {"¥#,##0", CellKind::Currency},
        {"#,##0 ₹", CellKind::Currency},
        {"[$USD] #,##0", CellKind::Currency},
        {"[$R$-416] dd/mm/yyyy", CellKind::Date},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(planilha::numberFormatKind(c.code), c.kind);
    }
}

TEST(NumberFormats, BuiltInIdsNeedNoCode) {
    // Nothing is defined here, so the ids alone decide.
    planilha::NumberFormats formats;
    for (std::uint32_t id : {14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u, 45u, 46u, 47u}) {
        EXPECT_EQ(formats.kindOf(id), CellKind::Date) << id;
    }
    for (std::uint32_t id : {5u, 6u, 7u, 8u, 42u, 44u})
        EXPECT_EQ(formats.kindOf(id), CellKind::Currency) << id;
    // Ids 41 and 43 are the accounting formats without a symbol, unlike 42 and 44 above. 164 has
    // no definition yet and falls back to a plain number.
    for (std::uint32_t id :
         {0u, 1u, 2u, 3u, 4u, 9u, 10u, 11u, 12u, 13u, 23u, 37u, 41u, 43u, 48u, 49u, 164u}) {
        EXPECT_EQ(formats.kindOf(id), CellKind::Number) << id;
    }
}

TEST(NumberFormats, DefinedCodesDecideOtherIds) {
    planilha::NumberFormats formats;
    formats.define(164, "dd/mm/yyyy");
    formats.define(165, "[$R$-416] #,##0.00");
    formats.define(166, "0.000");
    formats.define(14, "0.00");  // a built-in id keeps its own meaning
    EXPECT_EQ(formats.kindOf(164), CellKind::Date);
    EXPECT_EQ(formats.kindOf(165), CellKind::Currency);
    EXPECT_EQ(formats.kindOf(166), CellKind::Number);
    // 167 was not defined, so it falls back as well.
    EXPECT_EQ(formats.kindOf(167), CellKind::Number);
    EXPECT_EQ(formats.kindOf(14), CellKind::Date);
}

}  // namespace
