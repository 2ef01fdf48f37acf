// The files the fuzzers found a fault with (tests/fixtures/fuzz): each is read, or refused with a
// WorkbookError, and every cell of what is read reads as text or as a WorkbookError.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "planilha/Planilha.h"

namespace {

TEST(Regressoes, EveryFileTheFuzzersFoundIsReadOrRefusedInWords) {
    const auto pasta = std::filesystem::path(CONVERSOR_FIXTURES_DIR) / "fuzz";
    int arquivos = 0;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
        SCOPED_TRACE(entrada.path().filename().string());
        ++arquivos;
        try {
            const auto sheet = planilha::Planilha::open(entrada.path());
            sheet.forEachCell([&](planilha::CellRef ref, const planilha::Cell&) {
                try {
                    (void)sheet.text(planilha::formatAddress(ref));
                } catch (const planilha::WorkbookError&) {
                }
            });
        } catch (const planilha::WorkbookError&) {
        }
    }
    EXPECT_GT(arquivos, 0);
}

// A BIFF record may claim any of 65,536 columns; a sheet has 256.
TEST(Regressoes, ACellBeyondColumnIVOfAnXlsIsACorruptFile) {
    const auto path = std::filesystem::path(CONVERSOR_FIXTURES_DIR) / "fuzz" / "coluna-alem-de-IV.xls";
    try {
        planilha::Planilha::open(path);
        ADD_FAILURE() << "read";
    } catch (const planilha::WorkbookError& error) {
        EXPECT_NE(std::string(error.what()).find("célula além da coluna IV"), std::string::npos)
            << error.what();
    }
}

}  // namespace
