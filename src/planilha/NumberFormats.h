#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "planilha/Planilha.h"

namespace planilha {

// What a number format code makes of a number: CellKind::Date for a date or time format,
// CellKind::Currency for a currency format, CellKind::Number for anything else.
CellKind numberFormatKind(std::string_view formatCode);

// The number formats of one workbook: the built-in ones by id and the codes the file defines.
class NumberFormats {
  public:
    void define(std::uint32_t id, std::string code) { codes_[id] = std::move(code); }
    CellKind kindOf(std::uint32_t id) const;

  private:
    std::unordered_map<std::uint32_t, std::string> codes_;
};

}  // namespace planilha
