#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "planilha/Planilha.h"
#include "planilha/ReadFailure.h"

namespace planilha {

// Receives the cells of the first sheet while a reader walks the file, keeps those of the sheet's
// cut and checks the limits on what it keeps: cells that hold something, and the text they expand
// to. A shared text is stored once and every cell that shows it refers to it.
//
// A whole sheet takes the shared strings before the cells, as files hold them. A sheet read in part
// takes them after its cells, so that it stores only the ones its kept cells show: the reader asks
// sharedTextsAfterCells() and gives the table last.
class SheetLoader {
  public:
    using SharedText = std::uint32_t;  // the index of a text in the shared strings table

    SheetLoader(Planilha& sheet, const Limits& limits);

    // Whether the cell is kept: readers may pass over what a cell holds when it is not.
    bool keeps(CellRef ref) const { return cut_.contains(ref); }
    bool sharedTextsAfterCells() const { return sharedLast_; }

    // The range the file says the sheet uses, first and last cell: room is made at once for the
    // cells of it that are kept (within the cell limit: the file may be wrong).
    void expect(CellRef first, CellRef last);
    // The next entry of the shared strings table, in order: whether a kept cell shows it (always so
    // when the table comes before the cells). The reader gives it with share(), or passes it over
    // with skipShared() without decoding it.
    bool wantsNextShared();
    void share(std::string_view text);
    void skipShared();
    // A cell that shows a shared string.
    void putShared(CellRef ref, SharedText text);
    // A cell with a value of its own. An empty one is no cell: it is not kept.
    void put(CellRef ref, const Cell& cell);
    // A text being read, before it is whole: it may not grow past the text limit either.
    void checkTextLength(std::uint64_t bytes) const {
        if (bytes > limits_.maxTextBytes) throw tooMuchText(limits_.maxTextBytes);
    }
    // After the last cell (and, for a sheet read in part, the shared strings): the sheet is ready.
    void finish();

  private:
    // A cell whose shared string is not read yet: its index waits in `offset`.
    static constexpr std::uint32_t kSharedPending = 0xFFFFFFFF;
    // Cells of a block when the file does not say how many to expect (1.5 MiB).
    static constexpr std::size_t kBlockCells = 1 << 16;

    void countCell();
    void countText(std::uint64_t& counter, std::uint64_t bytes) const;
    void append(const Planilha::Stored& stored);
    void sortWanted();
    void resolveShared();

    Planilha& sheet_;
    const Limits& limits_;
    const Cut& cut_;
    bool sharedLast_;
    std::uint64_t kept_ = 0;                // cells kept so far
    std::size_t firstBlockCells_ = 0;       // the room the file's range asks for; 0: a block's
    std::vector<Planilha::TextAt> shared_;  // the entries stored: all of them, or those of wanted_
    std::vector<SharedText> wanted_;        // sheet read in part: the entries its cells show
    bool wantedSorted_ = false;
    std::size_t nextWanted_ = 0;       // the first entry of wanted_ not yet met in the table
    SharedText nextShared_ = 0;        // the index of the next entry of the table
    std::uint64_t storedBytes_ = 0;    // texts kept: shared strings and texts of single cells
    std::uint64_t expandedBytes_ = 0;  // the text of every cell kept, each counted whole
};

}  // namespace planilha
