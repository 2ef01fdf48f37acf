#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "funcoes/Regional.h"

// Workbook reader: the first sheet of an .xls or .xlsx file, read once into memory.
namespace planilha {

// A workbook that cannot be read, or a cell whose value cannot be turned into text.
// The message names the file (and the cell, where there is one).
class WorkbookError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class CellKind { Empty, Text, Number, Currency, Date, Boolean, Error };

// "text", "number", "currency", "date", "boolean", "error" (empty for Empty).
std::string_view kindName(CellKind kind);

struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0;  // Number, Currency, Date (a serial in the 1900 system), Boolean (0/1)
    std::string text;   // Text: the text; Error: the error's text ("#DIV/0!")
};

// Row and column count from 1: "A1" is {1, 1}, "AA10" is {10, 27}.
struct CellRef {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    auto operator<=>(const CellRef&) const = default;
};

// Throws std::invalid_argument for a text that is not a cell address.
CellRef parseAddress(std::string_view address);
std::string formatAddress(CellRef ref);

// Limits against hostile files; exceeding one fails with its own message.
struct Limits {
    std::uint64_t maxDecompressedBytes = 1ull << 30;  // 1 GiB of XML or BIFF stream
    std::uint64_t maxCells = 5'000'000;
};

class Planilha {
  public:
    // Opens the workbook (recognised by content, not by extension) and reads its first sheet.
    // Throws WorkbookError naming the file when it is missing, unreadable, not a workbook,
    // password-protected, corrupt or truncated, or over a limit.
    static Planilha open(const std::filesystem::path& path, const Limits& limits = {});

    const std::filesystem::path& path() const { return path_; }

    // The cell at an address; an empty cell for one that holds nothing.
    const Cell& cell(CellRef ref) const;
    const Cell& cell(std::string_view address) const { return cell(parseAddress(address)); }

    // The text a routine reads, under the regional settings. Throws WorkbookError naming the
    // cell and the error for an error cell.
    std::string text(std::string_view address,
                     const funcoes::RegionalSettings& regional = funcoes::brasil()) const;

    // Every non-empty cell, row by row and left to right.
    void forEachCell(const std::function<void(CellRef, const Cell&)>& visit) const;
    std::size_t cellCount() const { return cells_.size(); }

    // Used by the file readers while loading. An empty cell (or an empty text) removes the cell.
    void set(CellRef ref, Cell cell);

  private:
    explicit Planilha(std::filesystem::path path) : path_(std::move(path)) {}

    std::filesystem::path path_;
    std::map<CellRef, Cell> cells_;
};

// Cell to text under the regional settings (numbers with up to 15 significant digits, currency
// with at most four decimals, dates as dd/mm/yyyy[ hh:mm:ss], booleans True/False).
// Throws WorkbookError for an error cell (the caller adds the address).
std::string cellText(const Cell& cell, const funcoes::RegionalSettings& regional = funcoes::brasil());

}  // namespace planilha
