// Reading the columns of a fetched row as text, whole number or amount.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "banco/DatabaseError.h"
#include "banco/Prepared.h"
#include "funcoes/Conversion.h"
#include "funcoes/Utf8.h"

namespace banco::detail {

using fb::Status;

namespace {

constexpr unsigned kOctets = 1;  // binary text: its bytes as they are

// Copies the bytes out with memcpy because a value in the row buffer is only a run of unsigned
// chars: reading it through a cast pointer would break the aliasing rules and could be misaligned.
// The caller chooses T to match the column's type, since nothing here checks it.
template <class T>
T get(const std::vector<unsigned char>& buffer, unsigned offset) {
    T value;
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
}

bool isWholeNumberType(unsigned type) { return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64; }

// Gives the stored integer before its scale is applied: 95.50 in a column of scale -2 comes back
// as 9550. Every type other than the two shorter ones is read as 64 bits, so callers first make
// sure that the column holds a whole number type.
std::int64_t wholeNumber(const RowReader& row, const Column& column) {
    switch (column.type) {
        case SQL_SHORT:
            return get<ISC_SHORT>(row.buffer, column.offset);
        case SQL_LONG:
            return get<ISC_LONG>(row.buffer, column.offset);
        default:
            return get<ISC_INT64>(row.buffer, column.offset);
    }
}

// Digits of a scaled integer with the decimal separator, without trailing zeros ("95,5").
std::string scaledText(std::int64_t value, int scale, char separator) {
    const bool negative = value < 0;
    std::string digits = std::to_string(value);
    // The sign is taken off the text, not the number, because the smallest 64-bit integer has no
    // positive counterpart. Without it, the padding and the split below count digits only.
    if (negative) digits.erase(0, 1);
    const auto decimals = static_cast<std::size_t>(scale < 0 ? -scale : 0);
    // A positive scale means powers of ten left out of the stored value: 12 with scale 2 becomes
    // "1200".
    if (scale > 0) digits.append(static_cast<std::size_t>(scale), '0');
    if (decimals > 0) {
        // Pads so that at least one digit stays before the separator: 5 with scale -2 becomes
        // "005", which splits into "0" and "05" and gives "0,05".
        if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
        std::string whole = digits.substr(0, digits.size() - decimals);
        std::string fraction = digits.substr(digits.size() - decimals);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        // The separator goes too when no decimals are left: 9500 with scale -2 gives "95", while
        // 9550 gives "95,5".
        digits = fraction.empty() ? whole : whole + separator + fraction;
    }
    if (negative) digits.insert(0, 1, '-');
    return digits;
}

std::string twoDigits(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", value % 100);
    return text;
}

std::string dateText(ISC_DATE date, const funcoes::RegionalSettings& regional) {
    unsigned year, month, day;
    fb::util()->decodeDate(date, &year, &month, &day);
    char yearText[8];
    std::snprintf(yearText, sizeof yearText, "%04u", year);
    return twoDigits(day) + regional.dateSeparator + twoDigits(month) + regional.dateSeparator + yearText;
}

// The fractions of a second are decoded because the call asks for them, but they are cut off, not
// rounded into the seconds.
std::string timeText(ISC_TIME time, const funcoes::RegionalSettings& regional) {
    unsigned hours, minutes, seconds, fractions;
    fb::util()->decodeTime(time, &hours, &minutes, &seconds, &fractions);
    return twoDigits(hours) + regional.timeSeparator + twoDigits(minutes) + regional.timeSeparator +
           twoDigits(seconds);
}

// The row holds only the blob's id, so its contents need a further trip through the attachment and
// transaction that the row was read in. That is why both must still be there, unlike for the other
// column types.
std::string blobText(const RowReader& row, const Column& column) {
    if (!row.attachment || !row.transaction)
        throw DatabaseError("O campo " + column.name + " não pode ser lido: a consulta foi encerrada");
    Status status;
    auto id = get<ISC_QUAD>(row.buffer, column.offset);
    fb::Ref<Firebird::IBlob> blob(row.attachment->openBlob(&status, row.transaction, &id, 0, nullptr));
    std::string text;
    char segment[16384];
    for (;;) {
        unsigned length = 0;
        const int result = blob->getSegment(&status, sizeof segment, segment, &length);
        // RESULT_SEGMENT means that the segment was longer than the buffer and its rest comes with
        // the next call, so it is appended just like a complete one. The end of the data stops the
        // loop; an error throws through Status, and Ref then releases the blob.
        if (result == Firebird::IStatus::RESULT_OK || result == Firebird::IStatus::RESULT_SEGMENT) {
            text.append(segment, length);
        } else {
            break;
        }
    }
    blob->close(&status);
    // A close that succeeds has already released the interface, so the pointer is only forgotten
    // here; otherwise Ref's destructor would release it a second time.
    blob.release();
    return text;
}

std::string doubleText(double value, char separator) {
    // to_chars, unlike printf, does not follow the C locale (a Portuguese one would put a comma).
    char text[64];
    // Fifteen significant digits hide the noise of binary fractions: 0.30000000000000004 comes out
    // as "0.3". From 1e15 on, the general format switches to an exponent, as in "1e+15".
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    std::string result(text, end);
    for (auto& c : result)
        if (c == '.') c = separator;
    return result;
}

}  // namespace

// The null flag is a short stored apart from the value, at its own offset. The readers below test
// it before they touch the value.
bool columnIsNull(const RowReader& row, const Column& column) {
    return get<short>(row.buffer, column.nullOffset) != 0;
}

// Null gives an empty text, the same as an empty string would; a caller that must tell them apart
// asks columnIsNull.
std::string columnText(const RowReader& row, const Column& column) {
    if (columnIsNull(row, column)) return {};
    const auto& buffer = row.buffer;
    const char separator = row.regional.decimalSeparator;
    switch (column.type) {
        case SQL_TEXT: {
            // CHAR(n) comes padded to n bytes in the connection's single-byte character set.
            std::string_view bytes(reinterpret_cast<const char*>(buffer.data() + column.offset),
                                   column.length);
            return column.charSet == kOctets ? std::string(bytes) : funcoes::FromWin1252(bytes);
        }
        case SQL_VARYING: {
            // A VARCHAR starts with a two-byte count of the bytes in use, and its text follows;
            // column.length plays no part here.
            const auto length = get<unsigned short>(buffer, column.offset);
            std::string_view bytes(reinterpret_cast<const char*>(buffer.data() + column.offset + 2), length);
            return column.charSet == kOctets ? std::string(bytes) : funcoes::FromWin1252(bytes);
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return scaledText(wholeNumber(row, column), column.scale, separator);
        case SQL_FLOAT:
            return doubleText(get<float>(buffer, column.offset), separator);
        case SQL_DOUBLE:
            return doubleText(get<double>(buffer, column.offset), separator);
        case SQL_TYPE_DATE:
            return dateText(get<ISC_DATE>(buffer, column.offset), row.regional);
        case SQL_TYPE_TIME:
            return timeText(get<ISC_TIME>(buffer, column.offset), row.regional);
        case SQL_TIMESTAMP: {
            const auto stamp = get<ISC_TIMESTAMP>(buffer, column.offset);
            std::string text = dateText(stamp.timestamp_date, row.regional);
            // As the regional short form shows it: the time only when it is not midnight.
            if (stamp.timestamp_time != 0) text += " " + timeText(stamp.timestamp_time, row.regional);
            return text;
        }
        case SQL_BOOLEAN:
            return get<unsigned char>(buffer, column.offset) ? "True" : "False";
        case SQL_BLOB:
            // A text blob travels in the connection's character set; a binary one as it is.
            return column.subType == 1 ? funcoes::FromWin1252(blobText(row, column)) : blobText(row, column);
        default:
            throw DatabaseError("O campo " + column.name + " tem um tipo que não pode ser lido como texto");
    }
}

std::int64_t columnInteger(const RowReader& row, const Column& column) {
    if (columnIsNull(row, column)) return 0;
    if (isWholeNumberType(column.type)) {
        std::int64_t value = wholeNumber(row, column);
        // Drops one decimal per turn, cutting towards zero: 1999 with scale -2 goes to 199 and
        // then 19, and -1999 ends at -19.
        for (int scale = column.scale; scale < 0; ++scale) value /= 10;
        return value;
    }
    switch (column.type) {
        case SQL_FLOAT:
            return static_cast<std::int64_t>(get<float>(row.buffer, column.offset));
        case SQL_DOUBLE:
            return static_cast<std::int64_t>(get<double>(row.buffer, column.offset));
        case SQL_BOOLEAN:
            return get<unsigned char>(row.buffer, column.offset) ? 1 : 0;
        default:
            // Other types take the way through their text, so one that columnText cannot read
            // throws from there.
            return funcoes::parseInteger(columnText(row, column));
    }
}

funcoes::Amount columnAmount(const RowReader& row, const Column& column) {
    if (columnIsNull(row, column)) return {};
    if (isWholeNumberType(column.type)) {
        // Rescale to four decimals through the exact decimal text, so rounding stays halves-to-even.
        return funcoes::Amount::parse(scaledText(wholeNumber(row, column), column.scale, '.'), '.');
    }
    switch (column.type) {
        case SQL_FLOAT:
        case SQL_DOUBLE: {
            const double value = column.type == SQL_FLOAT ? get<float>(row.buffer, column.offset)
                                                          : get<double>(row.buffer, column.offset);
            // Going through the 15-digit text keeps binary noise out of the amount. The point is
            // both written and parsed here, so the regional separator has no influence.
            return funcoes::Amount::parse(doubleText(value, '.'), '.');
        }
        default:
            // columnText writes numbers with the regional separator, so the parser must be given
            // the same one.
            return funcoes::Amount::parse(columnText(row, column), row.regional.decimalSeparator);
    }
}

}  // namespace banco::detail
