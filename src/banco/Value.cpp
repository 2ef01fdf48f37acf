/*
 * Reads dates and moments strictly from fixed-width text. One cursor, pos, goes by reference
 * through the small readers, each moving it past what it matched, and the && chains stop at the
 * first mismatch. The parsers then require the cursor to stand at the end of the text and turn any
 * failure into a ConversionError quoting the input.
 */
#include "banco/Value.h"

#include <cctype>

#include "funcoes/Conversion.h"

namespace banco {

namespace {

// Takes exactly `digits` digits, so "1.02.2024" fails at the dot; pos and out change only on
// success.
bool readNumber(const std::string& text, std::size_t& pos, std::size_t digits, int& out) {
    if (pos + digits > text.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const char c = text[pos + i];
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    pos += digits;
    out = value;
    return true;
}

bool expect(const std::string& text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// The month is checked before it indexes kDays. 29.02.1900 is refused (divisible by 100 but not by
// 400, limit 28), 29.02.2000 accepted (limit 29).
bool validDate(const Date& date) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return false;
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    return date.day <= kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
}

bool readDate(const std::string& text, std::size_t& pos, Date& date) {
    return readNumber(text, pos, 2, date.day) && expect(text, pos, '.') &&
           readNumber(text, pos, 2, date.month) && expect(text, pos, '.') &&
           readNumber(text, pos, 4, date.year) && validDate(date);
}

}  // namespace

Date parseDate(const std::string& text) {
    Date date;
    std::size_t pos = 0;
    if (!readDate(text, pos, date) || pos != text.size())
        throw funcoes::ConversionError("\"" + text + "\" não é uma data válida (DD.MM.AAAA)");
    return date;
}

Timestamp parseTimestamp(const std::string& text) {
    Timestamp stamp;
    std::size_t pos = 0;
    // Upper limits are enough for the time fields, because readNumber accepts no sign; 24:00:00
    // and second 60 are refused.
    const bool valid = readDate(text, pos, stamp.date) && expect(text, pos, ' ') &&
                       readNumber(text, pos, 2, stamp.hour) && expect(text, pos, ':') &&
                       readNumber(text, pos, 2, stamp.minute) && expect(text, pos, ':') &&
                       readNumber(text, pos, 2, stamp.second) && pos == text.size() && stamp.hour < 24 &&
                       stamp.minute < 60 && stamp.second < 60;
    if (!valid)
        throw funcoes::ConversionError("\"" + text + "\" não é um momento válido (DD.MM.AAAA HH:MM:SS)");
    return stamp;
}

}  // namespace banco
