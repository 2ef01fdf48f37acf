/*
 * Converts ISO texts to spreadsheet serials and serials back to calendar fields, checking both
 * directions apart.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "planilha/DateSerial.h"

namespace {

TEST(SerialFromIsoText, ReadsDatesTimesAndBoth) {
    // A zone suffix is accepted but shifts nothing: noon at -03:00 is still 45366.5. Serial 60 is
    // skipped, so 1900-02-28 is 59 and the next day 61. A time alone is a bare fraction of a day.
    const std::pair<std::string, double> cases[] = {
        {"2024-03-15", 45366},
        {"2024-03-15T12:00:00", 45366.5},
        {"2024-03-15T12:00", 45366.5},
        {"2024-03-15 06:00:00", 45366.25},
        {"2024-03-15T12:00:00Z", 45366.5},
        {"2024-03-15T12:00:00-03:00", 45366.5},
        {"2024-03-15T00:00:00.5", 45366 + 0.5 / 86400},
        {"1900-01-01", 1},
        {"1900-02-28", 59},
        {"1900-03-01", 61},
        {"1899-12-30T18:00:00", 0.75},
        {"18:00:00", 0.75},
        {"1904-01-01", 1462},
        {"9999-12-31", 2958465},
    };
    for (const auto& [text, serial] : cases) {
        SCOPED_TRACE(text);
        const auto read = planilha::serialFromIsoText(text);
        ASSERT_TRUE(read.has_value());
        EXPECT_DOUBLE_EQ(*read, serial);
    }
}

// Refusal is an empty optional, not an exception. Fields need their full width and the day must
// exist: 2023 has no 29 February.
TEST(SerialFromIsoText, RefusesOtherTexts) {
    for (const char* text :
         {"", "15/03/2024", "2024-3-15", "2024-02-30", "2023-02-29", "2024-13-01", "2024-03-15T",
          "2024-03-15T25:00", "2024-03-15T12:60", "2024-03-15X", "abc", "45366"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(planilha::serialFromIsoText(text).has_value());
    }
}

TEST(DateTimeFromSerial, RoundsToWholeSecondsBeforeSplitting) {
    // 0.4 s past noon rounds down to second 0, and 0.6 s below rounds up to 1.
    const auto when = planilha::dateTimeFromSerial(45366.5 + 0.4 / 86400);
    ASSERT_TRUE(when.has_value());
    EXPECT_EQ(when->day, 15);
    EXPECT_EQ(when->hour, 12);
    EXPECT_EQ(when->second, 0);
    const auto next = planilha::dateTimeFromSerial(45366.5 + 0.6 / 86400);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->second, 1);
}

}  // namespace
