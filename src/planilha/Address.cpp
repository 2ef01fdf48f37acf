/*
 * Converts between cell addresses such as "AB12" and numeric column and row, both counted from 1.
 * Columns are base 26 with digits 1 to 26 and no zero, which shapes the arithmetic in both
 * directions.
 */
#include <algorithm>
#include <stdexcept>
#include <string>

#include "planilha/Planilha.h"

namespace planilha {

namespace {

[[noreturn]] void invalidAddress(std::string_view address) {
    throw std::invalid_argument("endereço de célula inválido: \"" + std::string(address) + "\"");
}

}  // namespace

// "ab12" gives column 1 * 26 + 2 = 28 and row 12. Limits are tested after each character, so a
// long input is refused before the number can grow out of range.
CellRef parseAddress(std::string_view address) {
    CellRef ref;
    std::size_t i = 0;
    for (; i < address.size(); ++i) {
        char c = address[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        ref.col = ref.col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
        if (ref.col > kMaxColumn) invalidAddress(address);
    }
    // Refuses addresses without letters ("12") or without a row ("AB").
    if (i == 0 || i == address.size()) invalidAddress(address);
    for (; i < address.size(); ++i) {
        const char c = address[i];
        if (c < '0' || c > '9') invalidAddress(address);
        ref.row = ref.row * 10 + static_cast<std::uint32_t>(c - '0');
        if (ref.row > kMaxRow) invalidAddress(address);
    }
    if (ref.row == 0) invalidAddress(address);
    return ref;
}

std::uint32_t parseColumn(std::string_view letters) { return parseAddress(std::string(letters) + "1").col; }

std::string formatAddress(CellRef ref) {
    std::string letters;
    // Subtracting 1 maps 26 to Z: 28 yields B, then 1 yields A, reversed to "AB".
    for (std::uint32_t col = ref.col; col > 0; col = (col - 1) / 26) {
        letters += static_cast<char>('A' + (col - 1) % 26);
    }
    std::reverse(letters.begin(), letters.end());
    return letters + std::to_string(ref.row);
}

}  // namespace planilha
