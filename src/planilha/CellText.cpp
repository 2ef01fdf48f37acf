/*
 * Turns a cell's stored value into display text for a set of regional settings, and a cell kind
 * into its short name. cellText chooses by kind: text is returned as it stands, numbers and
 * currency go to the NumberText functions, and a date serial is split by dateTimeFromSerial and
 * written by formatByPattern, once for the date and once more for a time. Error cells and formulas
 * with no stored result have no text, so they throw WorkbookError. No state is kept between calls.
 */
#include <string>

#include "planilha/DateSerial.h"
#include "planilha/NumberText.h"
#include "planilha/Planilha.h"

namespace planilha {

const std::string_view kFormulaWithoutValue =
    "fórmula sem valor calculado: o arquivo guarda a fórmula mas não o seu resultado; abra-o em um "
    "programa de planilha (Excel, LibreOffice Calc) e salve-o de novo para gravar os resultados";

namespace {

// Changes ASCII letters only; other bytes, those of UTF-8 characters included, pass unchanged
// whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Writes a date or time by a regional pattern: d/dd day, m/mm month (minutes after an hour),
// n/nn minutes, yy/yyyy year, h/hh hour, s/ss second; '/' and ':' are the regional separators.
std::string formatByPattern(const DateTime& when, std::string_view pattern,
                            const funcoes::RegionalSettings& regional) {
    std::string text;
    // The letter m is ambiguous, so this remembers whether the last field was an hour: in "hh:mm"
    // the m is minutes, in "dd/mm" it is the month.
    bool afterHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char letter = lower(pattern[i]);
        // A run of one letter, in either case, is one field, and its length picks the padding: day
        // 5 is "5" for d and "05" for dd.
        std::size_t count = 1;
        while (i + count < pattern.size() && lower(pattern[i + count]) == letter) ++count;
        const bool padded = count >= 2;
        switch (letter) {
            case 'd':
                text += padded ? twoDigits(when.day) : std::to_string(when.day);
                break;
            case 'm':
                if (afterHour) {
                    text += padded ? twoDigits(when.minute) : std::to_string(when.minute);
                } else {
                    text += padded ? twoDigits(when.month) : std::to_string(when.month);
                }
                break;
            case 'n':
                text += padded ? twoDigits(when.minute) : std::to_string(when.minute);
                break;
            case 'y':
                // The year 2005 gives "05" for y or yy and "2005" for longer runs.
                text += count <= 2 ? twoDigits(when.year % 100) : std::to_string(when.year);
                break;
            case 'h':
                text += padded ? twoDigits(when.hour) : std::to_string(when.hour);
                break;
            case 's':
                text += padded ? twoDigits(when.second) : std::to_string(when.second);
                break;
            case '/':
                text.append(count, regional.dateSeparator);
                break;
            case ':':
                text.append(count, regional.timeSeparator);
                break;
            default:
                // Copied from the pattern, not from the lowered letter, so literal text keeps its
                // case.
                text.append(pattern.substr(i, count));
                break;
        }
        // Separators and literals leave the flag alone; otherwise the ':' of "hh:mm" would turn
        // the minutes into a month.
        if (letter == 'h') afterHour = true;
        if (letter == 'd' || letter == 'y' || letter == 'm' || letter == 'n' || letter == 's')
            afterHour = false;
        i += count;
    }
    return text;
}

}  // namespace

std::string_view kindName(CellKind kind) {
    switch (kind) {
        case CellKind::Text:
            return "text";
        case CellKind::Number:
            return "number";
        case CellKind::Currency:
            return "currency";
        case CellKind::Date:
            return "date";
        case CellKind::Boolean:
            return "boolean";
        // Both kinds make cellText throw, so they share one name.
        case CellKind::Error:
        case CellKind::NoValue:
            return "error";
        case CellKind::Empty:
            break;
    }
    return "";
}

std::string cellText(const Cell& cell, const funcoes::RegionalSettings& regional) {
    switch (cell.kind) {
        case CellKind::Empty:
            return "";
        case CellKind::Text:
            return cell.text;
        case CellKind::Number:
            return generalNumberText(cell.number, regional.decimalSeparator);
        case CellKind::Currency:
            return currencyText(cell.number, regional.decimalSeparator);
        case CellKind::Boolean:
            return cell.number != 0 ? "True" : "False";
        case CellKind::Error:
            throw WorkbookError("valor de erro " + cell.text);
        case CellKind::NoValue:
            throw WorkbookError(std::string(kFormulaWithoutValue));
        case CellKind::Date:
            break;
    }
    // A date the calendar cannot hold (before 1899 or after 9999) stays a number.
    const auto when = dateTimeFromSerial(cell.number);
    if (!when) return generalNumberText(cell.number, regional.decimalSeparator);
    std::string text = formatByPattern(*when, regional.shortDateFormat, regional);
    // Midnight counts as no time: 45367 gives the date alone, while 45367.5 also gets its 12 hours
    // written.
    if (when->hour != 0 || when->minute != 0 || when->second != 0) {
        text += ' ' + formatByPattern(*when, regional.longTimeFormat, regional);
    }
    return text;
}

}  // namespace planilha
