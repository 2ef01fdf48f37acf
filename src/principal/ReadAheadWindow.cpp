/*
 * Reads a cell by joining column and row into an address: "B" and 12 give "B12".
 */
#include "principal/ReadAheadWindow.h"

#include <fmt/format.h>

#include "planilha/Planilha.h"

namespace principal {

std::string ReadAheadWindow::texto(std::string_view coluna, int linha) const {
    try {
        return planilha_.text(fmt::format("{}{}", coluna, linha), regional_);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace principal
