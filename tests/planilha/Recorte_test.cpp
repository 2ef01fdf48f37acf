// A workbook read in part: the rows and columns of a cut are kept and nothing else, the limits count
// what is kept, and of the shared strings only those a kept cell shows are stored. Also the cells
// of a sheet that does not say its size, which are stored in blocks as they arrive.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "planilha/Planilha.h"
#include "planilha/RawXlsx.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"

namespace {

using planilha::CellRef;
using planilha::Cut;
using planilha::Limits;
using planilha::Planilha;

// "B2=number:1,5": every cell kept, as a routine or the preview sees it.
std::vector<std::string> cellsOf(const Planilha& sheet) {
    std::vector<std::string> cells;
    sheet.forEachCell([&](CellRef ref, const planilha::Cell& cell) {
        const bool error = cell.kind == planilha::CellKind::Error || cell.kind == planilha::CellKind::NoValue;
        cells.push_back(planilha::formatAddress(ref) + "=" + std::string(planilha::kindName(cell.kind)) +
                        ":" + (error ? cell.text : planilha::cellText(cell)));
    });
    return cells;
}

std::vector<std::string> cellsWithin(const Planilha& sheet, const Cut& cut) {
    std::vector<std::string> cells;
    sheet.forEachCell([&](CellRef ref, const planilha::Cell& cell) {
        if (!cut.contains(ref)) return;
        const bool error = cell.kind == planilha::CellKind::Error || cell.kind == planilha::CellKind::NoValue;
        cells.push_back(planilha::formatAddress(ref) + "=" + std::string(planilha::kindName(cell.kind)) +
                        ":" + (error ? cell.text : planilha::cellText(cell)));
    });
    return cells;
}

std::string openError(const std::filesystem::path& path, const Cut& cut, const Limits& limits = {}) {
    try {
        Planilha::open(path, cut, limits);
    } catch (const planilha::WorkbookError& error) {
        return error.what();
    }
    return "(no error)";
}

// The letters of a column: 27 is "AA".
std::string column(std::uint32_t number) {
    const std::string address = planilha::formatAddress({1, number});
    return address.substr(0, address.size() - 1);
}

// A sheet without <dimension> of `rows` rows and `columns` columns of numbers (row * 1000 + column),
// but for the columns of `texts`, which show shared strings ("t<row>_<column>", each its own).
rawxlsx::Parts numbersAndTexts(int rows, int columns, const std::vector<int>& texts = {}) {
    std::string sheetData;
    std::string items;
    int shared = 0;
    sheetData.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 24);
    for (int r = 1; r <= rows; ++r) {
        sheetData += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= columns; ++c) {
            const bool text = std::find(texts.begin(), texts.end(), c) != texts.end();
            if (text) {
                items += "<si><t>t" + std::to_string(r) + "_" + std::to_string(c) + "</t></si>";
                sheetData += "<c t=\"s\"><v>" + std::to_string(shared++) + "</v></c>";
            } else {
                sheetData += "<c><v>" + std::to_string(r * 1000 + c) + "</v></c>";
            }
        }
        sheetData += "</row>";
    }
    return rawxlsx::package(rawxlsx::worksheet(sheetData),
                            texts.empty() ? "" : rawxlsx::sharedStrings(items));
}

// Every kind of cell, shared strings among them, two values for one address, and rows out of order.
std::filesystem::path everyKind(const testsupport::TempDir& dir) {
    const auto path = dir / "tipos.xlsx";
    rawxlsx::write(path,
                   rawxlsx::package(
                       rawxlsx::worksheet(
                           "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                           "<c r=\"C1\"><v>1.5</v></c></row>"
                           "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>em linha</t></is></c>"
                           "<c r=\"C3\" t=\"e\"><v>#DIV/0!</v></c><c r=\"D3\"><f>1/0</f><v></v></c>"
                           "<c r=\"E3\" t=\"b\"><v>1</v></c><c r=\"C3\" t=\"s\"><v>2</v></c></row>"
                           "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>3</v></c><c r=\"C2\" s=\"1\"><v>45366</v></c>"
                           "<c r=\"AA2\" t=\"s\"><v>1</v></c></row>"
                           "<row r=\"5\"><c r=\"C5\" t=\"s\"><v>4</v></c><c r=\"D5\"><v>7</v></c></row>"),
                       rawxlsx::sharedStrings("<si><t>um</t></si><si><t>dois</t></si><si><t>depois</t></si>"
                                              "<si><r><t>ri</t></r><r><t>co</t></r></si><si><t/></si>"),
                       rawxlsx::styles("", "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>")));
    return path;
}

TEST(Recorte, KeepsExactlyTheCellsOfTheWholeSheetThatLieInIt) {
    testsupport::TempDir dir;
    std::vector<std::filesystem::path> workbooks = {everyKind(dir)};
    for (const char* fixture : {"biff5_cp1252.xls", "biff8_1904.xls", "biff8_chart_first.xls",
                                "biff8_sst_continue.xls", "biff8_values.xls"})
        workbooks.push_back(std::filesystem::path(CONVERSOR_FIXTURES_DIR) / fixture);
    const std::vector<Cut> cuts = {
        Cut::rows(1, 1),
        Cut::rows(2, 3),
        Cut(2, 5, {1, 3}),
        Cut(1, 1000, {2}),
        Cut(1, 1048576, {27}),
        Cut(3, 3, {}),
        Cut(1, 1, {1, 2, 3, 4, 5, 6, 7, 8}),
    };
    for (const auto& workbook : workbooks) {
        SCOPED_TRACE(workbook.filename().string());
        const Planilha whole = Planilha::open(workbook);
        ASSERT_GT(whole.cellCount(), 0u);
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            SCOPED_TRACE("cut " + std::to_string(i));
            const Planilha part = Planilha::open(workbook, cuts[i]);
            EXPECT_EQ(cellsOf(part), cellsWithin(whole, cuts[i]));
            EXPECT_EQ(part.cellCount(), cellsOf(part).size());
        }
    }
    // The workbook of every kind, in part: the later value of C3 wins, an empty shared string is no
    // cell, and a rich text is joined.
    EXPECT_EQ(cellsOf(Planilha::open(workbooks[0], Cut(2, 5, {1, 3}))),
              (std::vector<std::string>{"A2=text:rico", "C2=date:15/03/2024", "A3=text:em linha",
                                        "C3=text:depois"}));
}

TEST(Recorte, ACellOutsideTheCutIsNotReadButSaysSo) {
    testsupport::TempDir dir;
    const auto path = everyKind(dir);
    const Planilha sheet = Planilha::open(path, Cut(2, 3, {1, 3}));
    EXPECT_EQ(sheet.text("A2"), "rico");
    EXPECT_EQ(sheet.text("C2"), "15/03/2024");
    EXPECT_EQ(sheet.text("C3"), "depois");
    EXPECT_EQ(sheet.text("A3"), "em linha");
    for (const char* fora : {"B2", "AA2", "A1", "C5", "A4"}) {
        SCOPED_TRACE(fora);
        try {
            (void)sheet.text(fora);
            ADD_FAILURE() << "read";
        } catch (const planilha::WorkbookError& error) {
            EXPECT_EQ(std::string(error.what()), "Planilha \"" + path.string() + "\", célula " + fora +
                                                     ": fora das linhas e colunas lidas da planilha");
        }
        EXPECT_THROW((void)sheet.cell(fora), planilha::WorkbookError);
    }
    EXPECT_FALSE(sheet.cut().whole());
    EXPECT_TRUE(Planilha::open(path).cut().whole());
}

// A cell kept whose shared string the table lacks is an error that names it; the same cell outside
// the cut is not looked at.
TEST(Recorte, ASharedStringTheTableLacksIsAnErrorOnlyInTheCut) {
    testsupport::TempDir dir;
    const auto path = dir / "indice.xlsx";
    rawxlsx::write(path, rawxlsx::package(rawxlsx::worksheet("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c>"
                                                             "<c r=\"B2\" t=\"s\"><v>7</v></c></row>"),
                                          rawxlsx::sharedStrings("<si><t>um</t></si>")));
    EXPECT_EQ(
        openError(path, Cut(1, 10, {2})),
        "Planilha \"" + path.string() +
            "\": arquivo corrompido ou incompleto (índice de texto compartilhado inexistente na célula B2)");
    EXPECT_EQ(Planilha::open(path, Cut(1, 10, {1})).text("A2"), "um");

    const auto semTabela = dir / "sem-tabela.xlsx";
    rawxlsx::write(semTabela, rawxlsx::package(
                                  rawxlsx::worksheet("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>")));
    EXPECT_NE(openError(semTabela, Cut::rows(2, 2)).find("inexistente na célula A2"), std::string::npos);
}

TEST(Recorte, TheLimitsCountOnlyWhatIsKept) {
    testsupport::TempDir dir;
    // 30 rows of 10 columns; column B shows shared strings of 100 characters, each its own.
    std::string sheetData;
    std::string items;
    for (int r = 1; r <= 30; ++r) {
        sheetData += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= 10; ++c)
            sheetData += c == 2 ? "<c t=\"s\"><v>" + std::to_string(r - 1) + "</v></c>"
                                : "<c><v>" + std::to_string(c) + "</v></c>";
        sheetData += "</row>";
        items += "<si><t>" + std::to_string(100 + r) + std::string(97, 'x') + "</t></si>";
    }
    const auto path = dir / "limites.xlsx";
    rawxlsx::write(path, rawxlsx::package(rawxlsx::worksheet(sheetData), rawxlsx::sharedStrings(items)));

    Limits limits;
    limits.maxCells = 50;
    limits.maxTextBytes = 1000;  // the table alone takes 30 x (100 + 12)
    const std::string cells = "excede o limite de 50 células";
    const std::string text = "excede o limite de 1000 bytes de texto";
    EXPECT_NE(openError(path, Cut(), limits).find(text), std::string::npos);
    limits.maxTextBytes = 1'000'000;
    EXPECT_NE(openError(path, Cut(), limits).find(cells), std::string::npos);
    EXPECT_NE(openError(path, Cut(1, 30, {1, 3}), limits).find(cells), std::string::npos);  // 60 kept
    limits.maxTextBytes = 1000;
    const Planilha numbers = Planilha::open(path, Cut(1, 30, {1}), limits);  // no text kept
    EXPECT_EQ(numbers.cellCount(), 30u);
    // Four texts kept: 4 x 112 stored, 4 x 100 shown.
    const Planilha texts = Planilha::open(path, Cut(3, 6, {2, 5}), limits);
    EXPECT_EQ(texts.cellCount(), 8u);
    EXPECT_EQ(texts.text("B3"), "103" + std::string(97, 'x'));
    EXPECT_EQ(texts.text("B6"), "106" + std::string(97, 'x'));
    EXPECT_EQ(texts.text("E4"), "5");
    EXPECT_NE(openError(path, Cut(1, 9, {2}), limits).find(text), std::string::npos);  // 9 x 112
}

// 30,000 rows of 70 columns, a wide export: more cells than a workbook may hold, of which a routine
// that reads two columns keeps 60,000.
TEST(Recorte, AWideWorkbookOverTheCellLimitIsReadWithinItsCut) {
    testsupport::TempDir dir;
    const auto path = dir / "larga.xlsx";
    rawxlsx::write(path, numbersAndTexts(30'000, 70, {7}));
    EXPECT_EQ(openError(path, Cut()),
              "Planilha \"" + path.string() + "\": excede o limite de 2000000 células");

    const Planilha sheet = Planilha::open(path, Cut(2, 29'999, {6, 7}));
    EXPECT_EQ(sheet.cellCount(), 2u * 29'998u);
    EXPECT_EQ(sheet.text("F2"), "2006");
    EXPECT_EQ(sheet.text("G2"), "t2_7");
    EXPECT_EQ(sheet.text("F15000"), "15000006");
    EXPECT_EQ(sheet.text("G29999"), "t29999_7");
    EXPECT_THROW((void)sheet.text("F30000"), planilha::WorkbookError);
    EXPECT_THROW((void)sheet.text("H2"), planilha::WorkbookError);
    std::size_t visited = 0;
    CellRef previous{};
    bool inOrder = true;
    sheet.forEachCell([&](CellRef ref, const planilha::Cell&) {
        inOrder = inOrder && previous < ref;
        previous = ref;
        ++visited;
    });
    EXPECT_EQ(visited, sheet.cellCount());
    EXPECT_TRUE(inOrder);
}

// A sheet that does not say its size has its cells stored in blocks as its rows arrive; reading and
// changing cells works across the blocks, and cells given out of order or twice are sorted once.
TEST(Recorte, CellsOfASheetWithoutItsSizeAreStoredInBlocks) {
    testsupport::TempDir dir;
    const auto path = dir / "sem-dimensao.xlsx";
    rawxlsx::write(path, numbersAndTexts(20'000, 10));  // 200,000 cells: several blocks
    Planilha sheet = Planilha::open(path);
    ASSERT_EQ(sheet.cellCount(), 200'000u);
    // The cells around the ends of the first two blocks (65,536 cells each: F6554, B13108).
    for (const char* address : {"A1", "F6554", "G6554", "A6555", "B13108", "C13108", "J20000"}) {
        SCOPED_TRACE(address);
        const CellRef ref = planilha::parseAddress(address);
        EXPECT_EQ(sheet.text(address), std::to_string(ref.row * 1000 + ref.col));
    }
    EXPECT_EQ(sheet.text("K1"), "");
    std::size_t visited = 0;
    sheet.forEachCell([&](CellRef, const planilha::Cell&) { ++visited; });
    EXPECT_EQ(visited, 200'000u);

    sheet.set(planilha::parseAddress("F6554"), {});  // the last cell of the first block
    sheet.set(planilha::parseAddress("K6554"), {planilha::CellKind::Text, 0, "novo"});
    sheet.set(planilha::parseAddress("A20001"), {planilha::CellKind::Number, 7, ""});
    EXPECT_EQ(sheet.text("F6554"), "");
    EXPECT_EQ(sheet.text("K6554"), "novo");
    EXPECT_EQ(sheet.text("G6554"), "6554007");
    EXPECT_EQ(sheet.text("A20001"), "7");
    EXPECT_EQ(sheet.cellCount(), 200'001u);

    // Rows from the last to the first, the first row given twice: sorted, the later value winning.
    std::string sheetData;
    for (int r = 20'000; r >= 1; --r) {
        sheetData += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= 5; ++c)
            sheetData += "<c r=\"" + column(static_cast<std::uint32_t>(c)) + std::to_string(r) + "\"><v>" +
                         std::to_string(r * 10 + c) + "</v></c>";
        sheetData += "</row>";
    }
    sheetData += "<row r=\"1\"><c r=\"A1\"><v>99</v></c></row>";
    const auto reversed = dir / "invertida.xlsx";
    rawxlsx::write(reversed, rawxlsx::package(rawxlsx::worksheet(sheetData, "<dimension ref=\"A1:B2\"/>")));
    const Planilha sorted = Planilha::open(reversed);
    EXPECT_EQ(sorted.cellCount(), 100'000u);
    EXPECT_EQ(sorted.text("A1"), "99");
    EXPECT_EQ(sorted.text("B1"), "12");
    EXPECT_EQ(sorted.text("E20000"), "200005");
    EXPECT_EQ(sorted.text("C13108"), "131083");
    CellRef previous{};
    bool inOrder = true;
    sorted.forEachCell([&](CellRef ref, const planilha::Cell&) {
        inOrder = inOrder && previous < ref;
        previous = ref;
    });
    EXPECT_TRUE(inOrder);
}

}  // namespace
