/*
 * Exercises an opened workbook held in memory: the order of a visit, reading by address, empty
 * cells and changes through set. Each test writes a small file to a temporary folder, opens it and
 * then works on the object alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "planilha/Planilha.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"

namespace {

using planilha::CellKind;
using planilha::CellRef;
using planilha::Planilha;

TEST(Planilha, VisitsCellsRowByRowLeftToRight) {
    testsupport::TempDir dir;
    // Saved out of order on purpose. The visit sorts by row number and then column number, so AA1
    // comes first and A10 last, where sorting the addresses as text would put A10 before A2.
    testsupport::WorkbookBuilder()
        .text("C2", "c2")
        .text("A10", "a10")
        .text("B2", "b2")
        .text("AA1", "aa1")
        .number("A2", 1)
        .save(dir / "ordem.xlsx");
    const Planilha sheet = Planilha::open(dir / "ordem.xlsx");
    std::vector<std::string> visited;
    sheet.forEachCell(
        [&](CellRef ref, const planilha::Cell&) { visited.push_back(planilha::formatAddress(ref)); });
    EXPECT_EQ(visited, (std::vector<std::string>{"AA1", "A2", "B2", "C2", "A10"}));
}

TEST(Planilha, ReadingCellsNeverTouchesTheFileAgain) {
    testsupport::TempDir dir;
    testsupport::writeWorkbook(dir / "a4.xlsx", {{"A1", "100"}, {"B1", "200"}});
    const Planilha sheet = Planilha::open(dir / "a4.xlsx");
    // With the file gone, the reads below can only be served from memory.
    std::filesystem::remove(dir / "a4.xlsx");
    EXPECT_EQ(sheet.text("A1"), "100");
    EXPECT_EQ(sheet.text("B1"), "200");
    EXPECT_EQ(sheet.cell("B1").kind, CellKind::Text);
    EXPECT_EQ(sheet.path(), dir / "a4.xlsx");
}

TEST(Planilha, AnEmptyCellReadsAsTheEmptyText) {
    testsupport::TempDir dir;
    testsupport::writeWorkbook(dir / "a.xlsx", {{"B2", "x"}});
    const Planilha sheet = Planilha::open(dir / "a.xlsx");
    EXPECT_EQ(sheet.text("A1"), "");
    // The last cell of the .xlsx grid, still a valid address; "B" below lacks a row and throws.
    EXPECT_EQ(sheet.text("XFD1048576"), "");
    EXPECT_EQ(sheet.cell(CellRef{1, 1}).kind, CellKind::Empty);
    EXPECT_THROW(sheet.text("B"), std::invalid_argument);
}

TEST(Planilha, SetReplacesAndEmptyValuesRemove) {
    testsupport::TempDir dir;
    testsupport::writeWorkbook(dir / "a.xlsx", {{"A1", "x"}});
    Planilha sheet = Planilha::open(dir / "a.xlsx");
    // The row comes first in a CellRef, so {1, 2} is B1.
    sheet.set({1, 2}, {CellKind::Number, 2, ""});
    sheet.set({1, 1}, {CellKind::Number, 1, ""});
    EXPECT_EQ(sheet.text("A1"), "1");
    EXPECT_EQ(sheet.cellCount(), 2u);
    // An empty text removes the cell just as the default value below does.
    sheet.set({1, 1}, {CellKind::Text, 0, ""});
    sheet.set({1, 2}, {});
    EXPECT_EQ(sheet.cellCount(), 0u);
}

}  // namespace
