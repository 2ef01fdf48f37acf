#pragma once

#include <optional>
#include <string_view>

namespace planilha {

// A calendar date and time of day, to the second.
struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Days the 1904 date system counts from 01/01/1904 while the 1900 system counts from 1900.
inline constexpr double kDate1904Offset = 1462;

// A serial of the 1900 date system, rounded to whole seconds, as a calendar date: 0 is 30/12/1899,
// 1 to 59 are 01/01/1900 to 28/02/1900, 60 is the 29/02/1900 that system counts although it never
// existed, 61 is 01/03/1900. No value for serials before 0 or after 31/12/9999.
std::optional<DateTime> dateTimeFromSerial(double serial);

// The serial of an ISO 8601 date, date-time or time ("2024-03-16", "2024-03-16T13:45:30.5",
// "13:45:30"; a zone suffix is ignored). No value for a text of another form or an invalid date.
std::optional<double> serialFromIsoText(std::string_view text);

}  // namespace planilha
