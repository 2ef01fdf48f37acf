#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "planilha/Planilha.h"
#include "planilha/ReadFailure.h"

namespace planilha {

// Receives the cells of the first sheet while a reader walks the file, within the limits: cells
// that hold something, and the text they expand to. A shared text is stored once and every cell
// that shows it refers to it.
class SheetLoader {
  public:
    using SharedText = std::uint32_t;  // a text stored once, for cells to refer to

    SheetLoader(Planilha& sheet, const Limits& limits) : sheet_(sheet), limits_(limits) {}

    // The number of cells the file says it holds, to make room for them at once (within the
    // cell limit: the file may be wrong).
    void expect(std::uint64_t cells);
    // A shared string of the workbook (its table comes before the cells).
    SharedText share(std::string_view text);
    // A cell that shows a shared string.
    void putShared(CellRef ref, SharedText text);
    // A cell with a value of its own. An empty one is no cell: it is not kept.
    void put(CellRef ref, const Cell& cell);
    // A text being read, before it is whole: it may not grow past the text limit either.
    void checkTextLength(std::uint64_t bytes) const {
        if (bytes > limits_.maxTextBytes) throw tooMuchText(limits_.maxTextBytes);
    }
    // After the last cell: the sheet is ready to be read.
    void finish() { sheet_.finishLoading(); }

  private:
    void countCell();
    void countText(std::uint64_t& counter, std::uint64_t bytes) const;

    Planilha& sheet_;
    const Limits& limits_;
    std::vector<Planilha::TextAt> shared_;
    std::uint64_t storedBytes_ = 0;    // texts kept: shared strings and texts of single cells
    std::uint64_t expandedBytes_ = 0;  // the text of every cell, each counted whole
};

}  // namespace planilha
