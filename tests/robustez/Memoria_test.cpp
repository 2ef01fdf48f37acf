// conversor cells on the workbooks that take the most memory the limits allow, and on one that
// would expand past them, runs within the memory bound the README states (512 MiB of address
// space, shared libraries included): it ends with the sheet or with a message naming the limit.

#include <gtest/gtest.h>

#include <string>

#include "planilha/RawXlsx.h"
#include "platform/Platform.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizer reserves far more address space than it uses
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr long kBoundKiB = 512 * 1024;

struct Result {
    int exitCode;
    std::string err;
};

// conversor ARGUMENTS within the bound; stdout is left out.
Result withinTheBound(const std::string& arguments, const testsupport::TempDir& dir) {
    const auto err = dir / "stderr.txt";
    const std::string command = "ulimit -v " + std::to_string(kBoundKiB) + " && " + CONVERSOR_BIN + " " +
                                arguments + " >/dev/null 2>'" + err.string() + "'";
    return {platform::exitCodeOf(std::system(command.c_str())), testsupport::readFile(err)};
}

Result cellsWithinTheBound(const std::filesystem::path& workbook, const testsupport::TempDir& dir) {
    return withinTheBound("cells '" + workbook.string() + "'", dir);
}

class Memoria : public ::testing::Test {
  protected:
    void SetUp() override {
        if (kSanitized) GTEST_SKIP() << "address space is not a measure under the sanitizer";
    }
    testsupport::TempDir dir;
};

TEST_F(Memoria, TextUpToItsLimitFitsTheBound) {
    // About 60 MiB of distinct texts, each in a cell of its own.
    testsupport::WorkbookBuilder builder;
    const std::string filler(1090, 't');
    for (int r = 1; r <= 57'000; ++r)
        builder.text("A" + std::to_string(r), std::to_string(1'000'000 + r) + filler);
    const auto path = dir / "texto.xlsx";
    builder.save(path);
    const auto result = cellsWithinTheBound(path, dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(Memoria, CellsUpToTheirLimitFitTheBound) {
    // 1,980,000 numbers, 20 to a row.
    std::string sheetData;
    sheetData.reserve(50'000'000);
    for (int r = 1; r <= 99'000; ++r) {
        sheetData += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 20; ++c) sheetData += "<c><v>" + std::to_string(r + c) + "</v></c>";
        sheetData += "</row>";
    }
    const auto path = dir / "celulas.xlsx";
    rawxlsx::write(path, rawxlsx::package(rawxlsx::worksheet(sheetData)));
    const auto result = cellsWithinTheBound(path, dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(Memoria, ATextSharedByManyCellsStopsAtTheLimitNotAtTheMemory) {
    // One 5 MB shared string shown by 400 cells: 2 GB when every cell is read.
    std::string sheetData;
    for (int r = 1; r <= 400; ++r)
        sheetData += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                     "\" t=\"s\"><v>0</v></c></row>";
    const auto path = dir / "repetido.xlsx";
    rawxlsx::write(path, rawxlsx::package(
                             rawxlsx::worksheet(sheetData),
                             rawxlsx::sharedStrings("<si><t>" + std::string(5'000'000, 'x') + "</t></si>")));
    const auto result = cellsWithinTheBound(path, dir);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("excede o limite de 64 MiB de texto nas células"), std::string::npos)
        << result.err;
}

// A wide export, 30,000 rows of 70 columns: more cells than a workbook may hold. cnae reads two of
// its columns and keeps only those: it runs within the bound and stores every code of them, while
// the preview of the whole sheet stops at the cell limit.
TEST_F(Memoria, ARoutineReadsAWideWorkbookByItsOwnColumnsWithinTheBound) {
    std::string sheetData;
    std::string items;
    sheetData.reserve(45'000'000);
    for (int r = 1; r <= 30'000; ++r) {
        sheetData += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= 70; ++c) {
            if (c == 6 || c == 7) {  // F the code, G its description: shared strings
                items += c == 6 ? "<si><t>" + std::to_string(1'000'000 + r) + "</t></si>"
                                : "<si><t>atividade " + std::to_string(r) + "</t></si>";
                sheetData += "<c t=\"s\"><v>" + std::to_string(2 * (r - 1) + (c - 6)) + "</v></c>";
            } else {
                sheetData += "<c><v>" + std::to_string(r * 100 + c) + "</v></c>";
            }
        }
        sheetData += "</row>";
    }
    const auto path = dir / "larga.xlsx";
    rawxlsx::write(path, rawxlsx::package(rawxlsx::worksheet(sheetData), rawxlsx::sharedStrings(items)));
    sheetData = std::string();

    const auto cells = cellsWithinTheBound(path, dir);
    EXPECT_EQ(cells.exitCode, 1);
    EXPECT_NE(cells.err.find("excede o limite de 2000000 células"), std::string::npos) << cells.err;

    const testsupport::TestDatabase db;
    const auto run =
        withinTheBound("run cnae '" + path.string() + "' --database '" + db.path().string() + "'", dir);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Rows 2 to 29999: the heading row 1 and row 30000 lie outside the routine's rows.
    EXPECT_EQ(testsupport::column(db, "select count(*) V from LI_CNAE"), std::vector<std::string>{"29998"});
    EXPECT_EQ(testsupport::column(db, "select min(COD_CNA) || '|' || max(COD_CNA) V from LI_CNAE"),
              std::vector<std::string>{"1000002|1029999"});
    EXPECT_EQ(testsupport::column(db, "select DESCRICAO_CNA V from LI_CNAE where COD_CNA = '1015000'"),
              std::vector<std::string>{"atividade 15000"});
}

}  // namespace
