/*
 * Pins the exact text cellText writes for the kinds of cell. The tables of cases feed one
 * parameterized test, which compares each result under the default settings. Separate tests pass
 * other regional settings, expect an exception for an error value and fix the kind names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "planilha/Planilha.h"

namespace {

using planilha::Cell;
using planilha::CellKind;
using planilha::cellText;

struct TextCase {
    Cell cell;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase; without it a failing case would be shown as raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << planilha::kindName(c.cell.kind) << " " << c.cell.number << " \"" << c.cell.text << "\" -> \""
         << c.expected << "\"";
}

Cell number(double value) { return {CellKind::Number, value, ""}; }
Cell currency(double value) { return {CellKind::Currency, value, ""}; }
Cell date(double serial) { return {CellKind::Date, serial, ""}; }

class CellTextUnderBrazilianSettings : public testing::TestWithParam<TextCase> {};

TEST_P(CellTextUnderBrazilianSettings, WritesTheExpectedText) {
    EXPECT_EQ(cellText(GetParam().cell), GetParam().expected);
}

// At most 15 significant digits are kept, which hides the binary error of 0.1 + 0.2. Plain digits
// reach 999999999999999 and 1e15 switches to an exponent; on the small side 0.00001 is still plain
// and 0.000001 becomes 1E-6. Negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CellTextUnderBrazilianSettings,
    testing::Values(TextCase{number(0.1 + 0.2), "0,3"}, TextCase{number(1.5), "1,5"},
                    TextCase{number(12345678901), "12345678901"}, TextCase{number(100), "100"},
                    TextCase{number(0), "0"}, TextCase{number(-0.0), "0"}, TextCase{number(-1.5), "-1,5"},
                    TextCase{number(0.1), "0,1"}, TextCase{number(123456.789), "123456,789"},
                    TextCase{number(1.0 / 3), "0,333333333333333"},
                    TextCase{number(2.0 / 3), "0,666666666666667"},
                    TextCase{number(999999999999999), "999999999999999"}, TextCase{number(1e15), "1E15"},
                    TextCase{number(1234567890123456), "1,23456789012346E15"}, TextCase{number(1e20), "1E20"},
                    TextCase{number(-1e20), "-1E20"}, TextCase{number(0.00001), "0,00001"},
                    TextCase{number(0.000012345), "0,000012345"}, TextCase{number(0.000001), "1E-6"},
                    TextCase{number(-1.5e-7), "-1,5E-7"},
                    TextCase{number(std::numeric_limits<double>::max()), "1,79769313486232E308"}));

INSTANTIATE_TEST_SUITE_P(
    Currency, CellTextUnderBrazilianSettings,
    testing::Values(TextCase{currency(1234.56789), "1234,5679"}, TextCase{currency(2.5), "2,5"},
                    TextCase{currency(10), "10"}, TextCase{currency(1.00005), "1"},
                    TextCase{currency(1.00015), "1,0002"}, TextCase{currency(1.00025), "1,0002"},
                    TextCase{currency(-1.23455), "-1,2346"}, TextCase{currency(9.99995), "10"},
                    TextCase{currency(0.00004), "0"}, TextCase{currency(0.00005), "0"},
                    TextCase{currency(0.00006), "0,0001"}, TextCase{currency(0.000051), "0,0001"},
                    TextCase{currency(-0.00004), "0"}, TextCase{currency(0.1 + 0.2), "0,3"},
                    TextCase{currency(1234567.891), "1234567,891"}, TextCase{currency(1e20), "1E20"}));

// Serial 60 is the 29/02/1900 that spreadsheets count though the calendar lacks it. Time is
// rounded to whole seconds and left out at midnight: 0.999999 of a day is 86399.91 s and rolls to
// the next date, 0.99999 is 86399.14 s and stays. Serials -1 and 2958466 lie outside the range and
// come out as numbers.
INSTANTIATE_TEST_SUITE_P(
    Dates, CellTextUnderBrazilianSettings,
    testing::Values(TextCase{date(45366), "15/03/2024"},
                    TextCase{date(45366 + (13 * 3600 + 45 * 60) / 86400.0), "15/03/2024 13:45:00"},
                    TextCase{date(45366.999999), "16/03/2024"},
                    TextCase{date(45366.99999), "15/03/2024 23:59:59"},
                    TextCase{date((13 * 3600 + 45 * 60 + 30) / 86400.0), "30/12/1899 13:45:30"},
                    TextCase{date(0), "30/12/1899"}, TextCase{date(1), "01/01/1900"},
                    TextCase{date(59), "28/02/1900"}, TextCase{date(60), "29/02/1900"},
                    TextCase{date(61), "01/03/1900"}, TextCase{date(1462), "01/01/1904"},
                    TextCase{date(2958465), "31/12/9999"}, TextCase{date(-1), "-1"},
                    TextCase{date(2958466), "2958466"}));

// A text cell passes through untouched, outer and double spaces included.
INSTANTIATE_TEST_SUITE_P(
    OtherKinds, CellTextUnderBrazilianSettings,
    testing::Values(TextCase{Cell{CellKind::Boolean, 1, ""}, "True"},
                    TextCase{Cell{CellKind::Boolean, 0, ""}, "False"},
                    TextCase{Cell{CellKind::Text, 0, "  dois  espaços "}, "  dois  espaços "},
                    TextCase{Cell{CellKind::Text, 0, "1,5"}, "1,5"}, TextCase{Cell{}, ""}));

TEST(CellText, FollowsOtherRegionalSettings) {
    funcoes::RegionalSettings regional;
    regional.decimalSeparator = '.';
    regional.dateSeparator = '-';
    regional.timeSeparator = '.';
    // The slash stands for dateSeparator, so the date comes out with hyphens; the colon below
    // takes timeSeparator in the same way.
    regional.shortDateFormat = "yyyy/mm/dd";
    regional.longTimeFormat = "h:nn";

    EXPECT_EQ(cellText(number(1.5), regional), "1.5");
    EXPECT_EQ(cellText(number(1234567890123456), regional), "1.23456789012346E15");
    EXPECT_EQ(cellText(currency(1234.56789), regional), "1234.5679");
    EXPECT_EQ(cellText(date(45366), regional), "2024-03-15");
    // 485 of 1440 minutes is 8:05; h adds no leading zero, nn does.
    EXPECT_EQ(cellText(date(45366 + (8 * 60 + 5) / 1440.0), regional), "2024-03-15 8.05");
}

TEST(CellText, ErrorValueFailsNamingTheError) {
    try {
        // The name of the error travels in the text field and ends up in the message.
        cellText(Cell{CellKind::Error, 0, "#DIV/0!"});
        FAIL() << "an error value has no text";
    } catch (const planilha::WorkbookError& error) {
        EXPECT_STREQ(error.what(), "valor de erro #DIV/0!");
    }
}

TEST(CellText, KindNames) {
    EXPECT_EQ(planilha::kindName(CellKind::Empty), "");
    EXPECT_EQ(planilha::kindName(CellKind::Text), "text");
    EXPECT_EQ(planilha::kindName(CellKind::Number), "number");
    EXPECT_EQ(planilha::kindName(CellKind::Currency), "currency");
    EXPECT_EQ(planilha::kindName(CellKind::Date), "date");
    EXPECT_EQ(planilha::kindName(CellKind::Boolean), "boolean");
    EXPECT_EQ(planilha::kindName(CellKind::Error), "error");
}

}  // namespace
