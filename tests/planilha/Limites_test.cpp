// The limits that bound the memory a workbook takes: a shared string is kept once however many
// cells show it, the text the cells expand to is limited, and so is the file.

#include <gtest/gtest.h>

#include <string>

#include "planilha/Planilha.h"
#include "planilha/RawXlsx.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"

namespace {

using planilha::Limits;
using planilha::Planilha;

// Turns the outcome of opening into a text to compare. Only WorkbookError is caught, so an
// exception of another type escapes and fails the test.
std::string openError(const std::filesystem::path& path, const Limits& limits) {
    try {
        Planilha::open(path, limits);
    } catch (const planilha::WorkbookError& error) {
        return error.what();
    }
    return "(no error)";
}

// One shared string of `length` characters shown by `cells` cells of column A.
std::filesystem::path sharedStringInManyCells(const testsupport::TempDir& dir, std::size_t length,
                                              int cells) {
    std::string sheetData;
    // The value 0 is an index into the shared table, not a number to show, so every cell points at
    // its single entry.
    for (int r = 1; r <= cells; ++r)
        sheetData += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                     "\" t=\"s\"><v>0</v></c></row>";
    // The name is fixed: two calls with the same folder give the same path, so a test must be done
    // with the first workbook before it builds the second.
    const auto path = dir / "compartilhado.xlsx";
    rawxlsx::write(
        path, rawxlsx::package(rawxlsx::worksheet(sheetData),
                               rawxlsx::sharedStrings("<si><t>" + std::string(length, 'x') + "</t></si>")));
    return path;
}

TEST(Limites, ASharedStringShownByManyCellsIsReadWholeFromEachOfThem) {
    testsupport::TempDir dir;
    const auto path = sharedStringInManyCells(dir, 100'000, 50);  // 5 MB when every cell is read
    // The default limits apply here, and 5,000,000 bytes of expanded text stay within them.
    const Planilha sheet = Planilha::open(path);
    EXPECT_EQ(sheet.cellCount(), 50u);
    EXPECT_EQ(sheet.text("A1"), std::string(100'000, 'x'));
    EXPECT_EQ(sheet.text("A50"), std::string(100'000, 'x'));
}

TEST(Limites, TheTextTheCellsExpandToIsLimited) {
    testsupport::TempDir dir;
    const auto path = sharedStringInManyCells(dir, 1000, 10);
    Limits limits;
    limits.maxTextBytes = 10'000;  // ten cells of 1000 fit; an eleventh would not
    EXPECT_EQ(Planilha::open(path, limits).cellCount(), 10u);
    // One byte below the 10 x 1000 the cells show. The copy held in the shared table is not added
    // to that sum, or the limit of 10,000 above would already have been passed.
    limits.maxTextBytes = 9'999;
    EXPECT_EQ(openError(path, limits), "Planilha \"" + path.string() +
                                           "\": excede o limite de 9999 bytes de texto nas células (um texto "
                                           "repetido em muitas células conta em cada uma)");

    // The default limit, on the shape of a hostile file: one 5 MB text shown by 400 cells.
    const auto bomb = sharedStringInManyCells(dir, 5'000'000, 400);
    // The cells would expand to 2,000,000,000 bytes, though the table holds only 5,000,000. 64 MiB
    // is 67,108,864 bytes, so 13 cells (65,000,000) fit and the 14th goes over.
    EXPECT_EQ(openError(bomb, {}),
              "Planilha \"" + bomb.string() +
                  "\": excede o limite de 64 MiB de texto nas células (um texto repetido "
                  "em muitas células conta em cada uma)");
}

TEST(Limites, TextsOfSingleCellsAndTheSharedTableCountToo) {
    testsupport::TempDir dir;
    Limits limits;
    // Each inline text of 600 bytes fits on its own; only the sum of 1200 goes over, which shows
    // that the count runs across cells.
    limits.maxTextBytes = 1000;
    const auto inlineText = dir / "em-linha.xlsx";
    rawxlsx::write(inlineText,
                   rawxlsx::package(rawxlsx::worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                                       std::string(600, 'a') +
                                                       "</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>" +
                                                       std::string(600, 'b') + "</t></is></c></row>")));
    EXPECT_NE(openError(inlineText, limits).find("excede o limite de 1000 bytes de texto"),
              std::string::npos);

    // Shared strings nobody shows still take room: 100 empty entries of 12 bytes.
    std::string items;
    for (int i = 0; i < 100; ++i) items += "<si><t/></si>";
    const auto unused = dir / "sem-uso.xlsx";
    // The sheet has no cells and the entries no characters, so the 100 x 12 = 1200 bytes of the
    // entries themselves are what passes the limit.
    rawxlsx::write(unused, rawxlsx::package(rawxlsx::worksheet(""), rawxlsx::sharedStrings(items)));
    EXPECT_NE(openError(unused, limits).find("excede o limite de 1000 bytes de texto"), std::string::npos);
}

TEST(Limites, TheFileItselfIsLimited) {
    testsupport::TempDir dir;
    const auto path = dir / "a.xlsx";
    testsupport::WorkbookBuilder().text("A1", "x").save(path);
    Limits limits;
    limits.maxFileBytes = 100;
    // The message gives the real size of the file, which is read back from the disk because the
    // compressed length is not known in advance.
    EXPECT_EQ(openError(path, limits), "Planilha \"" + path.string() + "\": o arquivo tem " +
                                           std::to_string(std::filesystem::file_size(path)) +
                                           " bytes, mais que o limite de 100 bytes de uma planilha");
}

TEST(Limites, ALaterValueForTheSameCellReplacesTheEarlierOne) {
    testsupport::TempDir dir;
    const auto path = dir / "repetida.xlsx";
    // Row 2 comes before row 1 and A1 appears twice, first as a number and then as inline text.
    // The later value wins together with its kind, and the pair counts as one cell.
    rawxlsx::write(
        path,
        rawxlsx::package(rawxlsx::worksheet(
            "<row r=\"2\"><c r=\"B2\"><v>2</v></c></row>"
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\" t=\"inlineStr\"><is><t>depois</t></is></c>"
            "</row>")));
    const Planilha sheet = Planilha::open(path);
    EXPECT_EQ(sheet.cellCount(), 2u);
    EXPECT_EQ(sheet.text("A1"), "depois");
    EXPECT_EQ(sheet.text("B2"), "2");
}

}  // namespace
