#pragma once

#include <cstdint>
#include <utility>

#include "planilha/Planilha.h"
#include "planilha/ReadFailure.h"

namespace planilha {

// Receives the cells of the first sheet while a reader walks the file, within the cell limit.
class SheetLoader {
  public:
    SheetLoader(Planilha& sheet, std::uint64_t maxCells) : sheet_(sheet), maxCells_(maxCells) {}

    void put(CellRef ref, Cell cell) {
        sheet_.set(ref, std::move(cell));
        if (sheet_.cellCount() > maxCells_) throw tooManyCells(maxCells_);
    }

  private:
    Planilha& sheet_;
    std::uint64_t maxCells_;
};

}  // namespace planilha
