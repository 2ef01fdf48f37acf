#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Builds a small .xlsx workbook for a test with libxlsxwriter: cells by address ("A2"), sheets in
// order, number formats by code or by built-in id. Nothing is written before save().
//
//     WorkbookBuilder().text("A1", "Nome").number("B1", 1.5).save(dir / "a.xlsx");
class WorkbookBuilder {
  public:
    WorkbookBuilder();

    WorkbookBuilder& text(const std::string& address, const std::string& value);
    // The format code is the spreadsheet's own ("dd/mm/yyyy", "#,##0.00"); empty for General.
    WorkbookBuilder& number(const std::string& address, double value, const std::string& numberFormat = "");
    // A number in one of the spreadsheet's built-in formats by id (14 is a date, 7 currency).
    WorkbookBuilder& numberWithBuiltInFormat(const std::string& address, double value, std::uint8_t formatId);
    WorkbookBuilder& boolean(const std::string& address, bool value);
    // A formula with the result the spreadsheet would have cached; the formula text starts with '='.
    WorkbookBuilder& formula(const std::string& address, const std::string& formula, double cachedResult);
    WorkbookBuilder& formula(const std::string& address, const std::string& formula,
                             const std::string& cachedText);
    // The cells that follow go to a new sheet after the ones before.
    WorkbookBuilder& sheet(const std::string& name);

    // Throws std::runtime_error when the file cannot be written.
    void save(const std::filesystem::path& path) const;

  private:
    enum class Kind { Text, Number, Boolean, NumberFormula, TextFormula };
    struct CellSpec {
        std::string address;
        Kind kind;
        std::string text;  // text, formula
        double number = 0;
        std::string cachedText;
        std::string numberFormat;
        std::uint8_t builtInFormat = 0;
    };
    struct SheetSpec {
        std::string name;
        std::vector<CellSpec> cells;
    };

    WorkbookBuilder& add(CellSpec cell);

    std::vector<SheetSpec> sheets_;
};

// A workbook with one sheet holding each value as a text cell.
void writeWorkbook(const std::filesystem::path& path,
                   const std::vector<std::pair<std::string, std::string>>& textCells);

}  // namespace testsupport
