#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "funcoes/Regional.h"

// Workbook reader: the first sheet of an .xls or .xlsx file, read once into memory.
namespace planilha {

// A workbook that cannot be read, or a cell whose value cannot be turned into text.
// The message names the file (and the cell, where there is one).
class WorkbookError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class CellKind : std::uint8_t { Empty, Text, Number, Currency, Date, Boolean, Error, NoValue };

// "text", "number", "currency", "date", "boolean", "error" (NoValue too), empty for Empty.
std::string_view kindName(CellKind kind);

// What a cell holds, when it is asked for: a value of its own (the sheet keeps its texts once).
struct Cell {
    CellKind kind = CellKind::Empty;
    double number = 0;  // Number, Currency, Date (a serial in the 1900 system), Boolean (0/1)
    std::string text;   // Text: the text; Error: the error's text ("#DIV/0!")
};

// The text of a formula that the file keeps without its result (files written by programs that
// do not calculate): reading it is an error that says how to get the value.
extern const std::string_view kFormulaWithoutValue;

// The largest sheet a spreadsheet application writes: 1048576 rows, columns up to XFD.
inline constexpr std::uint32_t kMaxRow = 1'048'576;
inline constexpr std::uint32_t kMaxColumn = 16'384;

// Row and column count from 1: "A1" is {1, 1}, "AA10" is {10, 27}.
struct CellRef {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    auto operator<=>(const CellRef&) const = default;
};

// Throws std::invalid_argument for a text that is not a cell address.
CellRef parseAddress(std::string_view address);
std::string formatAddress(CellRef ref);
// The number of a column given by its letters ("AB" is 28); throws as parseAddress does.
std::uint32_t parseColumn(std::string_view letters);

// Limits against hostile files; exceeding one fails with its own message. Together they bound
// the memory a workbook takes (see README.md).
struct Limits {
    std::uint64_t maxFileBytes = 64ull << 20;         // the file itself, read whole
    std::uint64_t maxDecompressedBytes = 1ull << 30;  // XML or BIFF streamed through
    std::uint64_t maxCells = 2'000'000;               // cells that hold something
    // The text of all cells, each counted whole however many cells share one text: what the
    // sheet expands to when every cell is read. The texts kept (shared strings, with 12 bytes for
    // each entry of their table, and the texts of single cells) have the same limit.
    std::uint64_t maxTextBytes = 64ull << 20;
};

// The part of the first sheet that is kept when a workbook is read: rows firstRow() to lastRow()
// and some of the columns. Cells outside it are not stored, the limits count only what is kept,
// and of the shared strings only those that kept cells show are stored.
class Cut {
  public:
    // The whole sheet.
    Cut() = default;
    // Every column of rows `firstRow` to `lastRow`.
    static Cut rows(std::uint32_t firstRow, std::uint32_t lastRow);
    // The columns given (numbers from 1: A is 1) of rows `firstRow` to `lastRow`.
    Cut(std::uint32_t firstRow, std::uint32_t lastRow, const std::vector<std::uint32_t>& columns);

    bool whole() const { return firstRow_ <= 1 && lastRow_ >= kMaxRow && everyColumn_; }
    bool contains(CellRef ref) const {
        return ref.row >= firstRow_ && ref.row <= lastRow_ &&
               (everyColumn_ || (ref.col < columns_.size() && columns_[ref.col]));
    }
    // How many cells of the rectangle from `first` to `last` (both included) lie in the cut.
    std::uint64_t cellsWithin(CellRef first, CellRef last) const;

  private:
    std::uint32_t firstRow_ = 1;
    std::uint32_t lastRow_ = kMaxRow;
    bool everyColumn_ = true;
    std::vector<bool> columns_;  // by column number, when not every column is kept
};

class SheetLoader;

class Planilha {
  public:
    // Opens the workbook (recognised by content, not by extension) and reads its first sheet.
    // Throws WorkbookError naming the file when it is missing, unreadable, not a workbook,
    // password-protected, corrupt or truncated, over a limit, or too big for the memory left.
    static Planilha open(const std::filesystem::path& path, const Limits& limits = {});
    // The same, keeping only the cells of `cut`: a file of any number of cells is read when the
    // part of it kept is within the limits.
    static Planilha open(const std::filesystem::path& path, const Cut& cut, const Limits& limits = {});
    // The same, from the bytes of a file already in memory; `name` is the file the messages name.
    static Planilha fromBytes(std::string_view bytes, const std::filesystem::path& name,
                              const Limits& limits = {});
    static Planilha fromBytes(std::string_view bytes, const std::filesystem::path& name, const Cut& cut,
                              const Limits& limits = {});

    const std::filesystem::path& path() const { return path_; }
    // The part of the sheet that was kept (the whole sheet unless a cut was given).
    const Cut& cut() const { return cut_; }

    // The cell at an address; an empty cell for one that holds nothing. An address outside the
    // cut throws WorkbookError: what it holds was not read.
    Cell cell(CellRef ref) const;
    Cell cell(std::string_view address) const { return cell(parseAddress(address)); }

    // The text a routine reads, under the regional settings. Throws WorkbookError naming the
    // cell and the error for an error cell or a formula without its value, or for a cell outside
    // the cut.
    std::string text(std::string_view address,
                     const funcoes::RegionalSettings& regional = funcoes::brasil()) const;

    // Every non-empty cell kept, row by row and left to right. The Cell passed lives for that call only.
    void forEachCell(const std::function<void(CellRef, const Cell&)>& visit) const;
    std::size_t cellCount() const { return cellCount_; }
    // The last row kept that holds something (0 for none).
    std::uint32_t lastRow() const {
        return blocks_.empty() || blocks_.back().empty() ? 0 : blocks_.back().back().ref.row;
    }

    // Sets one cell after loading: replaces it, or removes it for an empty cell or empty text.
    void set(CellRef ref, Cell cell);

  private:
    friend class SheetLoader;
    Planilha(std::filesystem::path path, Cut cut) : path_(std::move(path)), cut_(std::move(cut)) {}

    // Where a text lies in the store: texts are kept once, in chunks that never move.
    struct TextAt {
        std::uint32_t chunk = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    // One cell in 24 bytes: its address, its kind, and its number or where its text lies.
    struct Stored {
        CellRef ref;
        std::uint32_t chunk = 0;   // Text, Error: the text's chunk ...
        std::uint32_t offset = 0;  // ... and offset in it; other kinds: the number's bits
        std::uint32_t length = 0;
        CellKind kind = CellKind::Empty;
    };

    using Block = std::vector<Stored>;

    TextAt storeText(std::string_view text);
    std::string_view textAt(const Stored& stored) const;
    Cell toCell(const Stored& stored) const;
    static Stored stored(CellRef ref, CellKind kind, double number);
    static Stored stored(CellRef ref, CellKind kind, TextAt text);
    // Sorts the cells by address, the last value given to an address winning; cells of kind
    // Empty are dropped.
    void finishLoading();
    // The stored cell at `ref`, or nullptr; throws WorkbookError for an address outside the cut.
    const Stored* find(CellRef ref) const;
    void checkInCut(CellRef ref) const;

    std::filesystem::path path_;
    Cut cut_;
    // The cells, by address once loaded, in blocks filled as the rows arrive: a block is never
    // moved to make room for more, so reading a sheet copies no cell however many it holds.
    std::vector<Block> blocks_;
    std::size_t cellCount_ = 0;
    std::vector<std::string> chunks_;  // the texts; a chunk is never reallocated
};

// Cell to text under the regional settings (numbers with up to 15 significant digits, currency
// with at most four decimals, dates as dd/mm/yyyy[ hh:mm:ss], booleans True/False).
// Throws WorkbookError for an error cell (the caller adds the address).
std::string cellText(const Cell& cell, const funcoes::RegionalSettings& regional = funcoes::brasil());

}  // namespace planilha
