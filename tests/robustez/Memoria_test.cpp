// conversor cells on the workbooks that take the most memory the limits allow, and on one that
// would expand past them, runs within the memory bound the README states (512 MiB of address
// space, shared libraries included): it ends with the sheet or with a message naming the limit.

#include <gtest/gtest.h>

#include <string>

#include "planilha/RawXlsx.h"
#include "platform/Platform.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"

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

Result cellsWithinTheBound(const std::filesystem::path& workbook, const testsupport::TempDir& dir) {
    const auto err = dir / "stderr.txt";
    const std::string command = "ulimit -v " + std::to_string(kBoundKiB) + " && " + CONVERSOR_BIN +
                                " cells '" + workbook.string() + "' >/dev/null 2>'" + err.string() + "'";
    return {platform::exitCodeOf(std::system(command.c_str())), testsupport::readFile(err)};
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

}  // namespace
