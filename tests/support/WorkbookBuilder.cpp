/*
 * Collects cell descriptions in memory and turns them into an .xlsx file with libxlsxwriter in one
 * pass. The typed methods all go through add, which appends to the last sheet, and sheet opens a
 * new last one. Only save touches the library, and it leaves the collected cells unchanged, so the
 * same builder can be saved again. writeWorkbook is the short way for sheets that hold only text.
 */
#include "support/WorkbookBuilder.h"

#include <xlsxwriter.h>

#include <map>
#include <stdexcept>

namespace testsupport {

// The first sheet exists from the start, so add has a last sheet to append to. Calling sheet
// before adding a cell leaves Plan1 in the file as an empty first sheet.
WorkbookBuilder::WorkbookBuilder() { sheets_.push_back({"Plan1", {}}); }

WorkbookBuilder& WorkbookBuilder::add(CellSpec cell) {
    sheets_.back().cells.push_back(std::move(cell));
    return *this;
}

WorkbookBuilder& WorkbookBuilder::text(const std::string& address, const std::string& value) {
    return add({address, Kind::Text, value, 0, "", "", 0});
}

WorkbookBuilder& WorkbookBuilder::number(const std::string& address, double value,
                                         const std::string& numberFormat) {
    return add({address, Kind::Number, "", value, "", numberFormat, 0});
}

WorkbookBuilder& WorkbookBuilder::numberWithBuiltInFormat(const std::string& address, double value,
                                                          std::uint8_t formatId) {
    return add({address, Kind::Number, "", value, "", "", formatId});
}

// The value travels in the number field as 1 or 0, and save turns it back with a test against
// zero.
WorkbookBuilder& WorkbookBuilder::boolean(const std::string& address, bool value) {
    return add({address, Kind::Boolean, "", value ? 1.0 : 0.0, "", "", 0});
}

// The formula itself goes in the text field and its cached result in number; the overload for text
// results uses cachedText instead.
WorkbookBuilder& WorkbookBuilder::formula(const std::string& address, const std::string& formula,
                                          double cachedResult) {
    return add({address, Kind::NumberFormula, formula, cachedResult, "", "", 0});
}

WorkbookBuilder& WorkbookBuilder::formula(const std::string& address, const std::string& formula,
                                          const std::string& cachedText) {
    return add({address, Kind::TextFormula, formula, 0, cachedText, "", 0});
}

WorkbookBuilder& WorkbookBuilder::sheet(const std::string& name) {
    sheets_.push_back({name, {}});
    return *this;
}

// The library writes the file in workbook_close, so each path after a successful workbook_new has
// to reach that call, which also frees the workbook.
void WorkbookBuilder::save(const std::filesystem::path& path) const {
    const std::string fileName = path.string();
    lxw_workbook* workbook = workbook_new(fileName.c_str());
    if (workbook == nullptr) throw std::runtime_error("cannot create workbook " + fileName);

    // One format object per distinct code or id, shared by the cells that use it. The workbook
    // owns these objects, so the maps hold plain pointers that must not be used after the close.
    std::map<std::string, lxw_format*> formatsByCode;
    std::map<std::uint8_t, lxw_format*> formatsById;
    auto formatFor = [&](const CellSpec& cell) -> lxw_format* {
        // A built-in id wins over a format code. Id 0 means none was given, and with an empty code
        // as well the cell gets no format.
        if (cell.builtInFormat != 0) {
            // The lookup inserts a null pointer for a new id, and the reference lets the lines
            // below fill that same entry.
            lxw_format*& format = formatsById[cell.builtInFormat];
            if (format == nullptr) {
                format = workbook_add_format(workbook);
                format_set_num_format_index(format, cell.builtInFormat);
            }
            return format;
        }
        if (cell.numberFormat.empty()) return nullptr;
        lxw_format*& format = formatsByCode[cell.numberFormat];
        if (format == nullptr) {
            format = workbook_add_format(workbook);
            format_set_num_format(format, cell.numberFormat.c_str());
        }
        return format;
    };

    lxw_error error = LXW_NO_ERROR;
    for (const SheetSpec& sheet : sheets_) {
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
        for (const CellSpec& cell : sheet.cells) {
            // The library counts from zero: "B3" becomes row 2 and column 1.
            const lxw_row_t row = lxw_name_to_row(cell.address.c_str());
            const lxw_col_t col = lxw_name_to_col(cell.address.c_str());
            lxw_error written = LXW_NO_ERROR;
            switch (cell.kind) {
                case Kind::Text:
                    written = worksheet_write_string(worksheet, row, col, cell.text.c_str(), nullptr);
                    break;
                case Kind::Number:
                    written = worksheet_write_number(worksheet, row, col, cell.number, formatFor(cell));
                    break;
                case Kind::Boolean:
                    written = worksheet_write_boolean(worksheet, row, col, cell.number != 0, nullptr);
                    break;
                case Kind::NumberFormula:
                    written = worksheet_write_formula_num(worksheet, row, col, cell.text.c_str(), nullptr,
                                                          cell.number);
                    break;
                case Kind::TextFormula:
                    written = worksheet_write_formula_str(worksheet, row, col, cell.text.c_str(), nullptr,
                                                          cell.cachedText.c_str());
                    break;
            }
            // Only the first failure is kept and the loop goes on, because throwing here would
            // skip workbook_close.
            if (written != LXW_NO_ERROR && error == LXW_NO_ERROR) error = written;
        }
    }
    const lxw_error closed = workbook_close(workbook);
    // A cell error is reported ahead of a close error, since it came first.
    if (error != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        throw std::runtime_error("cannot write workbook " + fileName + ": " +
                                 lxw_strerror(error != LXW_NO_ERROR ? error : closed));
    }
}

// Values are stored as text, so a code such as 000000123 keeps its leading zeros.
void writeWorkbook(const std::filesystem::path& path,
                   const std::vector<std::pair<std::string, std::string>>& textCells) {
    WorkbookBuilder builder;
    for (const auto& [address, value] : textCells) builder.text(address, value);
    builder.save(path);
}

}  // namespace testsupport
