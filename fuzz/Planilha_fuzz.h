#pragma once

#include <bit>
#include <string_view>
#include <vector>

#include "planilha/Planilha.h"

// Opens a workbook from memory within small limits (a memory-hungry input is a finding too) and
// reads every cell as a routine would. A refused workbook or cell is a WorkbookError; anything
// else escapes to the fuzzer as a crash.
//
// The same bytes read in part (rows 2 to 60, columns A, C and AB) must keep exactly the cells of the
// whole sheet that lie in the part, whenever both reads succeed.
inline void leTudo(std::string_view bytes) {
    planilha::Limits limits;
    limits.maxFileBytes = 8 << 20;
    limits.maxDecompressedBytes = 64 << 20;
    limits.maxCells = 200'000;
    limits.maxTextBytes = 16 << 20;
    struct Guardada {
        planilha::CellRef ref;
        planilha::Cell cell;
    };
    const auto guarda = [](const planilha::Planilha& sheet, const planilha::Cut& cut) {
        std::vector<Guardada> cells;
        sheet.forEachCell([&](planilha::CellRef ref, const planilha::Cell& cell) {
            if (cut.contains(ref)) cells.push_back({ref, cell});
        });
        return cells;
    };
    const planilha::Cut cut(2, 60, {1, 3, 28});
    std::vector<Guardada> whole;
    bool wholeRead = false;
    try {
        const auto sheet = planilha::Planilha::fromBytes(bytes, "fuzz", limits);
        sheet.forEachCell([&](planilha::CellRef ref, const planilha::Cell&) {
            try {
                (void)sheet.text(planilha::formatAddress(ref));
            } catch (const planilha::WorkbookError&) {
            }
        });
        whole = guarda(sheet, cut);
        wholeRead = true;
    } catch (const planilha::WorkbookError&) {
    }
    try {
        const auto part = planilha::Planilha::fromBytes(bytes, "fuzz", cut, limits);
        const auto kept = guarda(part, planilha::Cut());
        if (kept.size() != part.cellCount()) __builtin_trap();
        if (!wholeRead) return;
        if (kept.size() != whole.size()) __builtin_trap();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const auto& a = kept[i];
            const auto& b = whole[i];
            if (a.ref != b.ref || a.cell.kind != b.cell.kind || a.cell.text != b.cell.text ||
                std::bit_cast<std::uint64_t>(a.cell.number) != std::bit_cast<std::uint64_t>(b.cell.number))
                __builtin_trap();
        }
    } catch (const planilha::WorkbookError&) {
    }
}
