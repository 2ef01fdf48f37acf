/*
 * Writes a workbook's cells to stdout as tab-separated lines, escaping the text so that tabs and
 * line breaks inside a cell cannot split a field or a line. Exceptions become a message on stderr
 * and kExitFailure; lines written before one are not taken back.
 */
#include <cstdio>
#include <iostream>

#include "cli/Commands.h"
#include "planilha/Planilha.h"

namespace cli {

std::string escapeCellText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            // Doubling the backslash keeps the escapes unambiguous: a cell holding a backslash and
            // a t gives \\t, a real tab gives \t.
            case '\\':
                escaped += "\\\\";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\n':
                escaped += "\\n";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Prints every non-empty cell of the first sheet: address, kind and the text a routine reads.
int cellsCommand(const std::filesystem::path& workbook) {
    try {
        const auto sheet = planilha::Planilha::open(workbook);
        // One line per cell, written as it is made: the output never sits whole in memory.
        std::string line;
        sheet.forEachCell([&](planilha::CellRef ref, const planilha::Cell& cell) {
            // Cells of these two kinds print their stored text directly, without going through
            // cellText.
            const bool error =
                cell.kind == planilha::CellKind::Error || cell.kind == planilha::CellKind::NoValue;
            line = planilha::formatAddress(ref);
            line += '\t';
            line += planilha::kindName(cell.kind);
            line += '\t';
            line += escapeCellText(error ? cell.text : planilha::cellText(cell));
            line += '\n';
            // The explicit length lets a NUL character inside a cell through without cutting the
            // line.
            std::fwrite(line.data(), 1, line.size(), stdout);
        });
        std::fflush(stdout);
        return kExitOk;
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler has to come first for the message
        // to name the workbook.
        std::cerr << "Planilha \"" << workbook.string() << "\": memória insuficiente para lê-la\n";
        return kExitFailure;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace cli
