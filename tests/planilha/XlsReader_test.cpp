/*
 * Checks the reading of old binary .xls workbooks through Planilha::open, against fixture files in
 * BIFF8 and BIFF5. Each test opens one fixture and compares the text of chosen cells, and where
 * text alone would not tell them apart, their kind. Together they cover the cell records, error
 * values, the choice of sheet, strings split across records, both date systems and code pages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "planilha/Planilha.h"

namespace {

using planilha::CellKind;
using planilha::Planilha;

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(CONVERSOR_FIXTURES_DIR) / name;
}

struct Expected {
    const char* address;
    std::string text;
};

// A mismatch does not stop the loop, and the trace names the address, so one run reports each
// wrong cell.
void expectTexts(const Planilha& sheet, std::initializer_list<Expected> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(sheet.text(c.address), c.text);
    }
}

TEST(XlsReader, ReadsEveryKindOfCellRecord) {
    // Numbers read with a decimal comma, and the currency cells are rounded to four decimals. D3
    // holds a time without a date, so its day is the zero day 30/12/1899. D4 is 29/02/1900, a day
    // the calendar lacks but the 1900 date system counts as serial 60; ordinary date arithmetic
    // would not produce it.
    const Planilha sheet = Planilha::open(fixture("biff8_values.xls"));
    expectTexts(sheet, {
                           // LABELSST: compressed, Latin-1, UTF-16 and rich-text strings
                           {"A1", "Nome"},
                           {"A2", "  com espaços  "},
                           {"A3", "ação çé"},
                           {"A4", "Ωμέγα 日本"},
                           {"A5", "negrito normal"},
                           // RK, NUMBER and MULRK
                           {"B1", "42"},
                           {"B2", "1,5"},
                           {"B3", "0,3"},
                           {"B4", "12345678901"},
                           {"B5", "1,23"},
                           {"B6", "-7"},
                           {"B8", "1"},
                           {"C8", "2,5"},
                           {"D8", "3"},
                           {"E8", "4"},
                           // BOOLERR booleans
                           {"C1", "True"},
                           {"C2", "False"},
                           // dates and times through XF and FORMAT records
                           {"D1", "16/03/2024"},
                           {"D2", "16/03/2024 13:45:30"},
                           {"D3", "30/12/1899 13:45:30"},
                           {"D4", "29/02/1900"},
                           {"D5", "0,125"},
                           {"D6", "16/03/2024"},
                           // currency formats, and two that are not
                           {"E1", "1234,5679"},
                           {"E2", "10,0002"},
                           {"E3", "2,7183"},
                           {"E4", "5"},
                           {"E5", "1234,5"},
                           // cached formula results
                           {"F1", "2"},
                           {"F2", "abc"},
                           {"F3", "True"},
                           {"F5", ""},
                           {"F6", ""},
                           // LABEL, and BLANK / MULBLANK cells that carry only a format
                           {"G3", "rótulo Ω"},
                           {"G1", ""},
                           {"A10", ""},
                           {"C10", ""},
                           {"Z100", ""},
                       });
    // The text hides the kind: "True" could be a string, and "" is read alike from a blank cell
    // and from one that does not exist.
    EXPECT_EQ(sheet.cell("B1").kind, CellKind::Number);
    EXPECT_EQ(sheet.cell("D1").kind, CellKind::Date);
    EXPECT_EQ(sheet.cell("E1").kind, CellKind::Currency);
    EXPECT_EQ(sheet.cell("C1").kind, CellKind::Boolean);
    EXPECT_EQ(sheet.cell("F2").kind, CellKind::Text);
    EXPECT_EQ(sheet.cell("F5").kind, CellKind::Empty);
    EXPECT_EQ(sheet.cell("G1").kind, CellKind::Empty);
    EXPECT_EQ(sheet.cell("B10").kind, CellKind::Empty);
}

TEST(XlsReader, ErrorValuesFailNamingTheCell) {
    const Planilha sheet = Planilha::open(fixture("biff8_values.xls"));
    // The message quotes the path exactly as it was given to open, so it is built from the same
    // fixture path.
    const std::string file = "Planilha \"" + fixture("biff8_values.xls").string() + "\"";
    const std::pair<const char*, std::string> cases[] = {
        {"C3", file + ", célula C3: valor de erro #DIV/0!"},  // BOOLERR with the error flag
        {"C4", file + ", célula C4: valor de erro #N/A"},
        {"F4", file + ", célula F4: valor de erro #DIV/0!"},  // cached formula result
    };
    for (const auto& [address, message] : cases) {
        SCOPED_TRACE(address);
        try {
            sheet.text(address);
            // Reached only if text() did not throw.
            FAIL() << "an error value has no text";
        } catch (const planilha::WorkbookError& error) {
            EXPECT_EQ(error.what(), message);
        }
        // cell() does not throw for an error value; it hands back the cell with its kind, so
        // callers can test for the error first.
        EXPECT_EQ(sheet.cell(address).kind, CellKind::Error);
    }
}

TEST(XlsReader, ReadsOnlyTheFirstSheet) {
    const Planilha sheet = Planilha::open(fixture("biff8_values.xls"));
    // The text belongs to the second sheet of the fixture, so finding it in a visited cell would
    // mean that sheets were mixed.
    sheet.forEachCell([](planilha::CellRef ref, const planilha::Cell& cell) {
        EXPECT_NE(cell.text, "segunda planilha") << planilha::formatAddress(ref);
    });
}

TEST(XlsReader, ReadsTheFirstWorksheetPastChartSheetsAndEmbeddedCharts) {
    const Planilha sheet = Planilha::open(fixture("biff8_chart_first.xls"));
    EXPECT_EQ(sheet.text("A1"), "antes do gráfico");
    EXPECT_EQ(sheet.text("A2"), "depois do gráfico");
    // The count shows that nothing in the charts was taken for a cell, which the two texts alone
    // would not reveal.
    EXPECT_EQ(sheet.cellCount(), 2u);
}

TEST(XlsReader, ReadsSharedStringsContinuedAcrossRecords) {
    // A BIFF8 record holds at most 8224 bytes of data, so long strings must go on in CONTINUE
    // records. B1 has 7 + 9000 + 4 = 9011 characters and cannot fit in one record even at one byte
    // each. The samples from column A, at the start, middle and end, show that later strings do
    // not shift.
    const Planilha sheet = Planilha::open(fixture("biff8_sst_continue.xls"));
    EXPECT_EQ(sheet.text("A1"), "texto 0001");
    EXPECT_EQ(sheet.text("A437"), "texto 0437");
    EXPECT_EQ(sheet.text("A800"), "texto 0800");
    // Continued with one byte per character, then two, then one again.
    EXPECT_EQ(sheet.text("B1"), "início " + std::string(9000, 'x') + " fim");
    // The Greek and Japanese characters need two bytes each, while the runs of y and z fit in one.
    EXPECT_EQ(sheet.text("B2"),
              "começo " + std::string(8100, 'y') + " Ωμέγα 日本 " + std::string(5000, 'z') + " fim");
}

TEST(XlsReader, ReadsDatesOfThe1904System) {
    // Serials count from 01/01/1904 here, so half a day (0.5) reads as noon of that day in A3. The
    // date 16/03/2024 is serial 45367 in the 1900 system but 43905 in this one, 1462 less. A4 is a
    // plain number and is not shifted.
    const Planilha sheet = Planilha::open(fixture("biff8_1904.xls"));
    expectTexts(sheet, {
                           {"A1", "16/03/2024"},
                           {"A2", "16/03/2024 08:30:00"},
                           {"A3", "01/01/1904 12:00:00"},
                           {"A4", "100"},
                       });
}

TEST(XlsReader, ReadsBiff5WithItsCodePage) {
    // BIFF5 strings hold one byte per character in the workbook's code page. The € and ‰ of A1
    // tell Windows-1252 from Latin-1, which has neither.
    const Planilha sheet = Planilha::open(fixture("biff5_cp1252.xls"));
    expectTexts(sheet, {
                           {"A1", "Coração à € ‰"},
                           {"A2", "rico"},
                           {"B1", "3,25"},
                           {"B2", "7"},
                           {"B3", "15/03/2024"},
                           {"B4", "1,2346"},
                           {"C1", "resultado é"},
                           {"C2", "9,5"},
                           {"D1", "True"},
                       });
}

}  // namespace
