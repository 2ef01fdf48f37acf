/*
 * Pins the message a user gets when a workbook cannot be opened: missing, not a workbook,
 * protected, damaged, in an unknown code page or over a limit. Each test takes a stored fixture or
 * builds a file in its own temporary folder, opens it through openError and compares the text with
 * label plus the reason. Some tests also open a good file, to show that the extension does not
 * matter and that a limit is inclusive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "planilha/Planilha.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"

namespace {

using planilha::Limits;
using planilha::Planilha;

// CONVERSOR_FIXTURES_DIR is a macro the build has to define as the path of the fixtures folder.
std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(CONVERSOR_FIXTURES_DIR) / name;
}

std::string label(const std::filesystem::path& path) { return "Planilha \"" + path.string() + "\": "; }

std::string openError(const std::filesystem::path& path, const Limits& limits = {}) {
    try {
        Planilha::open(path, limits);
    } catch (const planilha::WorkbookError& error) {
        return error.what();
    }
    return "(no error)";
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class OpenErrors : public testing::Test {
  protected:
    // A copy of a file cut to a fraction of its size.
    std::filesystem::path truncatedCopy(const std::filesystem::path& source, double fraction) {
        const std::string bytes = testsupport::readFile(source);
        const auto path = dir_ / ("cortado-" + source.filename().string());
        // The cast drops the fraction of a byte: 0.6 of 1001 bytes keeps 600.
        testsupport::writeFile(path, bytes.substr(0, static_cast<std::size_t>(bytes.size() * fraction)));
        return path;
    }

    // Holds exactly four cells, a number CellCountLimit relies on; adding one here would break its
    // last check.
    std::filesystem::path builtXlsx() {
        const auto path = dir_ / "pequena.xlsx";
        testsupport::WorkbookBuilder()
            .text("A1", "um")
            .text("A2", "dois")
            .number("B1", 3)
            .number("B2", 4)
            .save(path);
        return path;
    }

    // GoogleTest makes a new fixture object for each test, so files with the same name in two
    // tests do not meet.
    testsupport::TempDir dir_;
};

TEST_F(OpenErrors, MissingFile) {
    const auto path = dir_ / "não existe.xls";
    EXPECT_EQ(openError(path), label(path) + "arquivo não encontrado");
}

TEST_F(OpenErrors, FolderInPlaceOfAFile) {
    EXPECT_EQ(openError(dir_.path()), label(dir_.path()) + "é uma pasta, não um arquivo");
}

TEST_F(OpenErrors, FilesThatAreNotWorkbooks) {
    // The binary contents are given with their length because they hold zero bytes; built from the
    // pointer alone, the string would end at the first of them.
    const std::pair<std::string, std::string> files[] = {
        {"texto.xls", "Código;Nome\n1;Ana\n"},
        {"vazio.xlsx", ""},
        {"binario.xls", std::string("\x09\x08\x10\x00\x00\x06\x05\x00", 8)},
        {"zip-vazio.xlsx", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        testsupport::writeFile(dir_ / name, bytes);
        EXPECT_EQ(openError(dir_ / name), label(dir_ / name) + "o arquivo não é uma planilha .xls ou .xlsx");
    }
    // A compound file without a workbook stream (as a Word document is).
    EXPECT_EQ(openError(fixture("ole_without_workbook.xls")),
              label(fixture("ole_without_workbook.xls")) + "o arquivo não é uma planilha .xls ou .xlsx");
}

TEST_F(OpenErrors, RecognisesTheContentWhateverTheExtension) {
    const auto xlsxNamedXls = dir_ / "na-verdade-xlsx.xls";
    std::filesystem::copy_file(builtXlsx(), xlsxNamedXls);
    EXPECT_EQ(Planilha::open(xlsxNamedXls).text("A1"), "um");

    const auto xlsNamedTxt = dir_ / "na-verdade-xls.txt";
    std::filesystem::copy_file(fixture("biff8_values.xls"), xlsNamedTxt);
    EXPECT_EQ(Planilha::open(xlsNamedTxt).text("A1"), "Nome");
}

TEST_F(OpenErrors, PasswordProtectedWorkbooks) {
    // One file of each format, both expected to give the same message.
    for (const char* name : {"biff8_filepass.xls", "encrypted_package.xlsx"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(openError(fixture(name)), label(fixture(name)) + "protegida por senha");
    }
}

TEST_F(OpenErrors, TruncatedAndCorruptFiles) {
    const std::filesystem::path files[] = {
        truncatedCopy(fixture("biff8_values.xls"), 0.5),  // the OLE2 directory is gone
        truncatedCopy(fixture("biff8_sst_continue.xls"), 0.9),
        truncatedCopy(builtXlsx(), 0.6),        // the ZIP directory is gone
        fixture("biff8_truncated_stream.xls"),  // the stream stops inside the sheet
    };
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        // Only the start is compared, since the detail in the parentheses differs from file to
        // file. EXPECT_PRED2 prints both texts when it fails.
        EXPECT_PRED2(startsWith, openError(path), label(path) + "arquivo corrompido ou incompleto (");
    }
}

TEST_F(OpenErrors, UnsupportedCodePage) {
    const auto path = fixture("biff5_unknown_codepage.xls");
    EXPECT_EQ(openError(path), label(path) + "página de código 12345 não suportada");
}

TEST_F(OpenErrors, DecompressedSizeLimit) {
    Limits limits;
    // The limit holds for .xls as well, with the same wording.
    limits.maxDecompressedBytes = 2000;
    const auto xlsx = builtXlsx();
    EXPECT_EQ(openError(xlsx, limits), label(xlsx) + "excede o limite de 2000 bytes de dados descompactados");
    const auto xls = fixture("biff8_values.xls");
    EXPECT_EQ(openError(xls, limits), label(xls) + "excede o limite de 2000 bytes de dados descompactados");

    limits.maxDecompressedBytes = 1 << 20;
    EXPECT_EQ(Planilha::open(xlsx, limits).text("A2"), "dois");
}

TEST_F(OpenErrors, CellCountLimit) {
    Limits limits;
    limits.maxCells = 3;
    const auto xlsx = builtXlsx();
    EXPECT_EQ(openError(xlsx, limits), label(xlsx) + "excede o limite de 3 células");
    const auto xls = fixture("biff8_values.xls");
    EXPECT_EQ(openError(xls, limits), label(xls) + "excede o limite de 3 células");

    // Four cells under a limit of four open: the limit is the highest count allowed.
    limits.maxCells = 4;
    EXPECT_EQ(Planilha::open(xlsx, limits).cellCount(), 4u);
}

}  // namespace
