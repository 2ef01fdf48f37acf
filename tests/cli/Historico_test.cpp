// conversor run keeps every run's report in execucoes/ beside its settings file, as the form does,
// unless --sem-historico or the settings' [history] keep = no say not to.

#include <gtest/gtest.h>

#include "cli/ConversorProcesso.h"
#include "principal/HistoricoDeExecucoes.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using clitest::aspas;
using clitest::conversor;
using clitest::linhaApos;

// Each test starts with taxpayers 1 and 2 and a one-row workbook that merges 1 (column A) into 2
// (column B). A run that writes therefore leaves only 000000002.
class HistoricoDaLinhaDeComando : public testsupport::FormFixture {
  protected:
    void SetUp() override {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
        testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "2"}});
    }
    // dir comes from the base class, which is constructed before this member, so the path can be
    // built here and SetUp only has to fill the file.
    std::filesystem::path planilha = dir / "pares.xlsx";
};

// Runs the command once per case and compares three things: the line printed on standard error,
// the folder on disk and the kept file itself. The one run without --dry-run comes last, so the
// dry runs before it still find taxpayer 1 to merge.
TEST_F(HistoricoDaLinhaDeComando, EveryRunKeepsItsReportBesideTheSettingsFile) {
    // The settings get a folder apart from the program's working folder, so a report kept beside
    // the settings file can be told from one kept in the working folder.
    const auto pastaDaConfiguracao = dir / "config";
    std::filesystem::create_directories(pastaDaConfiguracao);
    const auto ini = pastaDaConfiguracao / "conversor.ini";
    const std::string banco = "[database]\ndatabase = " + db.path().string() + "\n";
    testsupport::writePrivateFile(ini, banco);
    const std::string run = "run UnificaCadastroDuplicados " + aspas(planilha);
    struct Caso {
        std::string argumentos;
        std::string configuracao;     // the settings file's text
        std::filesystem::path pasta;  // where the report is kept (empty: nowhere)
        std::string nome;             // how its name ends
    } casos[] = {
        {run + " --dry-run --config " + aspas(ini), banco, pastaDaConfiguracao / "execucoes",
         "_UnificaCadastroDuplicados_simulacao_concluida.csv"},
        // No settings file: beside where conversor.ini would be, the working folder.
        {run + " --dry-run --database " + aspas(db.path()), banco,
         clitest::pastaDeTrabalho(dir) / "execucoes", "_UnificaCadastroDuplicados_simulacao_concluida.csv"},
        {run + " --dry-run --sem-historico --config " + aspas(ini), banco, {}, ""},
        {run + " --dry-run --config " + aspas(ini), banco + "[history]\nkeep = no\n", {}, ""},
        {run + " --config " + aspas(ini), banco, pastaDaConfiguracao / "execucoes",
         "_UnificaCadastroDuplicados_concluida.csv"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.argumentos + "\n" + caso.configuracao);
        // Cases share these folders: a report left by the first case would make the last one count
        // two files, and would fail the cases that expect no folder.
        std::filesystem::remove_all(pastaDaConfiguracao / "execucoes");
        std::filesystem::remove_all(clitest::pastaDeTrabalho(dir) / "execucoes");
        testsupport::writePrivateFile(ini, caso.configuracao);
        const auto saida = conversor(caso.argumentos, dir);
        ASSERT_EQ(saida.codigo, 0) << saida.err;
        // An empty text here means that the line was not printed, which is what the cases with an
        // empty pasta expect.
        const std::string guardada = linhaApos(saida.err, "Execução guardada: ");
        if (caso.pasta.empty()) {
            EXPECT_EQ(guardada, "") << saida.err;
            // Both places are checked, so a report kept in the wrong folder without a message is
            // noticed too.
            EXPECT_FALSE(std::filesystem::exists(pastaDaConfiguracao / "execucoes"));
            EXPECT_FALSE(std::filesystem::exists(clitest::pastaDeTrabalho(dir) / "execucoes"));
            continue;
        }
        const auto guardadas = principal::execucoesGuardadas(caso.pasta);
        // Fatal on failure, because the lines below read guardadas[0].
        ASSERT_EQ(guardadas.size(), 1u) << saida.err;
        EXPECT_EQ(guardada, guardadas[0].arquivo.string());
        EXPECT_TRUE(guardadas[0].arquivo.filename().string().ends_with(caso.nome)) << guardadas[0].arquivo;
        EXPECT_TRUE(platform::isPrivateFile(guardadas[0].arquivo));
        // A dry run's rows read "seria aplicada" and a real run's "aplicada"; the shorter word is
        // found in both, so one check serves all the cases.
        EXPECT_NE(testsupport::readFile(guardadas[0].arquivo).find("aplicada"), std::string::npos);
    }
}

// The command that goes on after a stop keeps the choice.
TEST_F(HistoricoDaLinhaDeComando, TheCommandThatGoesOnKeepsSemHistorico) {
    // Replaces the workbook from SetUp with one whose only row holds a character the database
    // cannot store. The run stops before any row is written, so it prints a command to run again
    // and not one to continue.
    testsupport::writeWorkbook(planilha, {{"A1", "1→"}, {"B1", "2"}});
    const auto saida = conversor("run UnificaCadastroDuplicados " + aspas(planilha) + " --database " +
                                     aspas(db.path()) + " --sem-historico",
                                 dir);
    EXPECT_EQ(saida.codigo, 1) << saida.err;
    EXPECT_EQ(linhaApos(saida.err, "Para executar de novo: "), "conversor run UnificaCadastroDuplicados " +
                                                                   planilha.string() + " --database " +
                                                                   db.path().string() + " --sem-historico")
        << saida.err;
    // Without --config a report would be kept in this folder, as the test above shows, so its
    // absence proves that the option was obeyed.
    EXPECT_FALSE(std::filesystem::exists(clitest::pastaDeTrabalho(dir) / "execucoes"));
}

// Failing to keep the report is only a message: the merge stays written and the exit code is still
// 0.
TEST_F(HistoricoDaLinhaDeComando, AReportThatCannotBeKeptIsSaidAndTheRunKeepsItsExitCode) {
    // A file where the folder should be.
    testsupport::writeFile(clitest::pastaDeTrabalho(dir) / "execucoes", "");
    const auto saida = conversor(
        "run UnificaCadastroDuplicados " + aspas(planilha) + " --database " + aspas(db.path()), dir);
    EXPECT_EQ(saida.codigo, 0) << saida.err;
    EXPECT_NE(saida.err.find("A execução não foi guardada: "), std::string::npos) << saida.err;
    EXPECT_EQ(valor("select list(COD_CNT, ',') V from GR_CONTRIBUINTES"), "000000002");
}

}  // namespace
