/*
 * Converts between serial day numbers of the 1900 date system and calendar dates, and reads ISO
 * date and time text into serials. Both directions go through a count of days from 1970-01-01,
 * with kDayZero as the bridge to serials, and both correct for the 29/02/1900 that the system
 * counts. The text readers share a cursor that moves past what each one accepts, so
 * serialFromIsoText can chain them and finally check that nothing is left over. Failure is an
 * empty optional, not an exception.
 */
#include "planilha/DateSerial.h"

#include <cmath>
#include <cstdint>

namespace planilha {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int64_t kPhantomLeapDay = 60;
constexpr std::int64_t kLastSerial = 2'958'465;  // 31/12/9999

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // The year is taken to start in March, which puts the leap day last; January and February
    // belong to the year before.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Days before a month, counted from March: 0 for March, (153 + 2) / 5 = 31 for April, (306 +
    // 2) / 5 = 61 for May.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

void civilFromDays(std::int64_t days, DateTime& out) {
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t dayOfEra = days - era * 146'097;
    // Takes the leap days out before dividing by 365, so that the last day of a leap year does not
    // spill into the next.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    out.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    out.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2));
}

const std::int64_t kDayZero = daysFromCivil(1899, 12, 30);

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads exactly `width` digits at `pos`.
bool readDigits(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    // On failure pos stays where it was, though value may hold the digits read so far.
    if (pos + width > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return true;
}

bool readChar(std::string_view text, std::size_t& pos, char expected) {
    if (pos >= text.size() || text[pos] != expected) return false;
    ++pos;
    return true;
}

// hh:mm[:ss[.fraction]] as a fraction of a day.
bool readTime(std::string_view text, std::size_t& pos, double& dayFraction) {
    int hour = 0, minute = 0, second = 0;
    if (!readDigits(text, pos, 2, hour) || !readChar(text, pos, ':') || !readDigits(text, pos, 2, minute)) {
        return false;
    }
    double fraction = 0;
    if (readChar(text, pos, ':')) {
        if (!readDigits(text, pos, 2, second)) return false;
        if (readChar(text, pos, '.')) {
            double scale = 0.1;
            const std::size_t start = pos;
            for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10) {
                fraction += (text[pos] - '0') * scale;
            }
            if (pos == start) return false;
        }
    }
    // 24:00:00 is accepted as the end of the day and gives 1.0, the next day's midnight.
    if (hour > 24 || minute > 59 || second > 59 ||
        (hour == 24 && (minute > 0 || second > 0 || fraction > 0))) {
        return false;
    }
    dayFraction = ((hour * 60.0 + minute) * 60.0 + second + fraction) / kSecondsPerDay;
    return true;
}

// "Z", "+hh:mm", "-hhmm" or nothing.
bool readZone(std::string_view text, std::size_t& pos) {
    if (readChar(text, pos, 'Z')) return true;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
        int hours = 0, minutes = 0;
        if (!readDigits(text, pos, 2, hours)) return false;
        readChar(text, pos, ':');
        return readDigits(text, pos, 2, minutes);
    }
    return true;
}

}  // namespace

std::optional<DateTime> dateTimeFromSerial(double serial) {
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    if (!(serial >= 0 && serial < kLastSerial + 1)) return std::nullopt;
    // Rounding the whole serial first lets 1.9999999 carry into day 2 at 00:00:00 instead of
    // showing 60 seconds.
    const auto seconds = static_cast<std::int64_t>(std::llround(serial * kSecondsPerDay));
    const std::int64_t days = seconds / kSecondsPerDay;
    // The rounding can carry the last half second of 31/12/9999 into a day past the limit.
    if (days > kLastSerial) return std::nullopt;

    DateTime out;
    const std::int64_t secondOfDay = seconds % kSecondsPerDay;
    out.hour = static_cast<int>(secondOfDay / 3600);
    out.minute = static_cast<int>(secondOfDay / 60 % 60);
    out.second = static_cast<int>(secondOfDay % 60);
    if (days == kPhantomLeapDay) {
        out.year = 1900;
        out.month = 2;
        out.day = 29;
    } else {
        // Serials before the phantom day are one day further from 30/12/1899 than they look.
        const std::int64_t daysAfterDayZero = days > 0 && days < kPhantomLeapDay ? days + 1 : days;
        // Serial 1 becomes 2 days after 30/12/1899, which is 01/01/1900; serial 61 needs no shift
        // and gives 01/03/1900.
        civilFromDays(kDayZero + daysAfterDayZero, out);
    }
    return out;
}

std::optional<double> serialFromIsoText(std::string_view text) {
    std::size_t pos = 0;
    double serial = 0;
    int year = 0, month = 0, day = 0;
    // A separate cursor: "13:45" fails the year test and leaves pos at 0, to be read as a time.
    // Once "yyyy-" has matched, the text has to be a date.
    std::size_t probe = 0;
    if (readDigits(text, probe, 4, year) && readChar(text, probe, '-')) {
        pos = probe;
        if (!readDigits(text, pos, 2, month) || !readChar(text, pos, '-') || !readDigits(text, pos, 2, day)) {
            return std::nullopt;
        }
        // The month is checked first because daysInMonth uses it as an array index.
        if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
        // 28/02/1900 is 60 days after day zero and becomes 59; 01/03/1900 is 61 days after it and
        // stays 61.
        const std::int64_t days = daysFromCivil(year, month, day) - kDayZero;
        // The 1900 system counts a 29/02/1900 that never existed: real dates before it are one less.
        serial = static_cast<double>(days > 1 && days <= kPhantomLeapDay ? days - 1 : days);
        if (pos == text.size()) return serial;
        if (!readChar(text, pos, 'T') && !readChar(text, pos, ' ')) return std::nullopt;
    }
    double dayFraction = 0;
    if (!readTime(text, pos, dayFraction) || !readZone(text, pos) || pos != text.size()) return std::nullopt;
    return serial + dayFraction;
}

}  // namespace planilha
