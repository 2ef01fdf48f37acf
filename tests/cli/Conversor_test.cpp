#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/Platform.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the conversor binary with a shell command line; stdout and stderr are captured apart.
Result conversor(const std::string& arguments, const testsupport::TempDir& dir) {
    const auto out = dir / "stdout.txt";
    const auto err = dir / "stderr.txt";
    const std::string command =
        std::string(CONVERSOR_BIN) + " " + arguments + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    return {platform::exitCodeOf(status), testsupport::readFile(out), testsupport::readFile(err)};
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class Conversor : public testsupport::FormFixture {
  protected:
    void SetUp() override {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
        workbook = dir / "pares.xlsx";
        testsupport::writeWorkbook(workbook, {{"A1", "1"}, {"B1", "2"}, {"A2", "7"}, {"B2", ""}});
    }
    std::string taxpayers() { return valor("select list(COD_CNT, ',') V from GR_CONTRIBUINTES"); }

    std::filesystem::path workbook;
};

TEST_F(Conversor, RunPrintsTheListAndTheClosingMessageAndExitsZero) {
    const auto result = conversor(
        "run UnificaCadastroDuplicados " + quoted(workbook) + " --database " + quoted(db.path()), dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Linha 2: código a manter (coluna B) vazio; 000000007 não foi unificado\nQuantidade 1\n");
    EXPECT_NE(
        result.err.find("linhas lidas: 4404  aplicadas: 1  ignoradas: 4402  listadas: 1  instruções: 105"),
        std::string::npos)
        << result.err;
    EXPECT_EQ(taxpayers(), "000000002");
}

TEST_F(Conversor, ADryRunPrintsTheSameAndWritesNothing) {
    const auto result = conversor(
        "run UnificaCadastroDuplicados " + quoted(workbook) + " --dry-run --database " + quoted(db.path()),
        dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Linha 2: código a manter (coluna B) vazio; 000000007 não foi unificado\nQuantidade 1\n");
    EXPECT_NE(result.err.find("simulação"), std::string::npos) << result.err;
    const auto stored = coluna("select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT");
    EXPECT_EQ(stored, (std::vector<std::string>{"000000001", "000000002"}));
}

TEST_F(Conversor, ARunThatStopsExitsOneWithTheMessageOnStderr) {
    const auto result = conversor("run UnificaCadastroDuplicados " + quoted(dir / "nao-existe.xlsx") +
                                      " --database " + quoted(db.path()),
                                  dir);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("nao-existe.xlsx"), std::string::npos) << result.err;
}

TEST_F(Conversor, UsageAndSettingsErrorsExitTwo) {
    struct Case {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"run NaoExiste " + quoted(workbook), "Rotina desconhecida"},
        {"run UnificaCadastroDuplicados", "precisa do caminho de uma planilha"},
        {"run VerificaContribuintes " + quoted(workbook), "não lê planilha"},
        {"run UnificaCadastroDuplicados " + quoted(workbook) + " --config " + quoted(dir / "nao.ini"),
         "nao.ini"},
        {"", ""},
        {"run", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto result = conversor(c.arguments, dir);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(taxpayers(), "000000001,000000002");
}

TEST_F(Conversor, TheSettingsFileNamesTheDatabase) {
    const auto ini = dir / "conversor.ini";
    testsupport::writeFile(ini, "[database]\ndatabase = " + db.path().string() + "\n");
    const auto result =
        conversor("run UnificaCadastroDuplicados " + quoted(workbook) + " --config " + quoted(ini), dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(taxpayers(), "000000002");
}

TEST_F(Conversor, ListShowsEveryRoutineWithItsWorkbookAndDescription) {
    const auto result = conversor("list", dir);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("UnificaCadastroDuplicados\tplanilha\tUnifica contribuintes"),
              std::string::npos);
    EXPECT_NE(result.out.find("VerificaDiferenca\tsem planilha\t"), std::string::npos);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 31);
}

TEST_F(Conversor, CellsPreviewsTheFirstSheet) {
    const auto path = dir / "previa.xlsx";
    testsupport::WorkbookBuilder()
        .text("A1", "linha 1\nlinha 2\tfim\\")
        .number("B1", 1.5)
        .numberWithBuiltInFormat("C2", 45366.5, 14)
        .save(path);
    const auto result = conversor("cells " + quoted(path), dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "A1\ttext\tlinha 1\\nlinha 2\\tfim\\\\\nB1\tnumber\t1,5\nC2\tdate\t15/03/2024 12:00:00\n");

    const auto missing = conversor("cells " + quoted(dir / "nada.xlsx"), dir);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nada.xlsx"), std::string::npos);
}

TEST_F(Conversor, CreateDatabaseRefusesAnExistingFile) {
    const auto path = dir / "novo.fdb";
    EXPECT_EQ(conversor("create-database " + quoted(path), dir).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    const auto again = conversor("create-database " + quoted(path), dir);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("já existe"), std::string::npos) << again.err;
}

}  // namespace
