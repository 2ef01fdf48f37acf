#include "planilha/NumberFormats.h"

namespace planilha {

namespace {

// Built-in formats that the file does not spell out (or spells out in the user's locale).
bool isBuiltInDate(std::uint32_t id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }
bool isBuiltInCurrency(std::uint32_t id) { return (id >= 5 && id <= 8) || id == 42 || id == 44; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 character that starts with byte c.
std::size_t characterLength(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xF0) return 4;
    if (byte >= 0xE0) return 3;
    if (byte >= 0xC0) return 2;
    return 1;
}

bool isDateLetter(char c) {
    c = lower(c);
    return c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 's';
}

// "[h]", "[mm]", "[ss]": elapsed-time tags.
bool isElapsedTimeTag(std::string_view tag) {
    if (tag.empty()) return false;
    const char first = lower(tag.front());
    if (first != 'h' && first != 'm' && first != 's') return false;
    for (char c : tag) {
        if (lower(c) != first) return false;
    }
    return true;
}

// "[$R$-416]", "[$€-2]", "[$USD]" name a currency; "[$-416]" only a locale.
bool isCurrencyTag(std::string_view tag) { return tag.size() > 1 && tag.front() == '$' && tag[1] != '-'; }

// Dollar, cent, pound, yen and the other currency signs of Unicode.
bool isCurrencySymbol(std::string_view text, std::size_t pos) {
    static constexpr std::string_view kSymbols[] = {
        "$", "¢", "£", "¤", "¥", "֏", "؋", "৲", "৳", "฿", "៛", "﷼", "﹩", "＄", "￠", "￡", "￥", "￦",
    };
    for (std::string_view symbol : kSymbols) {
        if (text.substr(pos, symbol.size()) == symbol) return true;
    }
    // U+20A0 to U+20CF: the block of currency symbols (₠ to ⃏), UTF-8 E2 82 A0 to E2 83 8F.
    if (text.size() >= pos + 3 && static_cast<unsigned char>(text[pos]) == 0xE2) {
        const auto second = static_cast<unsigned char>(text[pos + 1]);
        const auto third = static_cast<unsigned char>(text[pos + 2]);
        return (second == 0x82 && third >= 0xA0) || (second == 0x83 && third <= 0x8F);
    }
    return false;
}

}  // namespace

CellKind numberFormatKind(std::string_view code) {
    bool date = false;
    bool currency = false;
    for (std::size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (c == '"') {
            // Quoted text is shown as it stands: it can name a currency but never makes a date.
            const std::size_t end = code.find('"', i + 1);
            const std::size_t stop = end == std::string_view::npos ? code.size() : end;
            for (std::size_t j = i + 1; j < stop; ++j) currency = currency || isCurrencySymbol(code, j);
            i = stop + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            // An escaped character, a space as wide as a character, a fill character.
            if (i + 1 < code.size()) currency = currency || isCurrencySymbol(code, i + 1);
            i += 1 + (i + 1 < code.size() ? characterLength(code[i + 1]) : 0);
        } else if (c == '[') {
            const std::size_t end = code.find(']', i + 1);
            const std::size_t stop = end == std::string_view::npos ? code.size() : end;
            const std::string_view tag = code.substr(i + 1, stop - i - 1);
            date = date || isElapsedTimeTag(tag);
            currency = currency || isCurrencyTag(tag);
            i = stop + 1;
        } else {
            date = date || isDateLetter(c);
            currency = currency || isCurrencySymbol(code, i);
            i += characterLength(c);
        }
    }
    if (date) return CellKind::Date;
    return currency ? CellKind::Currency : CellKind::Number;
}

CellKind NumberFormats::kindOf(std::uint32_t id) const {
    if (isBuiltInDate(id)) return CellKind::Date;
    if (isBuiltInCurrency(id)) return CellKind::Currency;
    const auto found = codes_.find(id);
    return found == codes_.end() ? CellKind::Number : numberFormatKind(found->second);
}

}  // namespace planilha
