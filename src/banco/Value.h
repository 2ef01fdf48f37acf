#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "funcoes/Amount.h"

namespace banco {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

struct Timestamp {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// "DD.MM.YYYY" and "DD.MM.YYYY HH:MM:SS", the forms the routines write dates and moments in.
// Throw funcoes::ConversionError naming the text when it is not a valid date or moment.
Date parseDate(const std::string& text);
Timestamp parseTimestamp(const std::string& text);

// A value bound to a parameter marker, with its type. An empty Null is SQL NULL.
struct Null {};
using Param =
    std::variant<Null, std::string, std::int64_t, funcoes::Amount, funcoes::ExactDecimal, Date, Timestamp>;

}  // namespace banco
