#pragma once

#include <string_view>

#include "planilha/Planilha.h"

// Opens a workbook from memory within small limits (a memory-hungry input is a finding too) and
// reads every cell as a routine would. A refused workbook or cell is a WorkbookError; anything
// else escapes to the fuzzer as a crash.
inline void leTudo(std::string_view bytes) {
    planilha::Limits limits;
    limits.maxFileBytes = 8 << 20;
    limits.maxDecompressedBytes = 64 << 20;
    limits.maxCells = 200'000;
    limits.maxTextBytes = 16 << 20;
    try {
        const auto sheet = planilha::Planilha::fromBytes(bytes, "fuzz", limits);
        sheet.forEachCell([&](planilha::CellRef ref, const planilha::Cell&) {
            try {
                (void)sheet.text(planilha::formatAddress(ref));
            } catch (const planilha::WorkbookError&) {
            }
        });
    } catch (const planilha::WorkbookError&) {
    }
}
