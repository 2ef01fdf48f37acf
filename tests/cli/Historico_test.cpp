// conversor run keeps every run's report in execucoes/ beside its settings file, as the form does,
// unless --sem-historico or the settings' [history] keep = no say not to.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "cli/ConversorProcesso.h"
#include "platform/Platform.h"
#include "principal/HistoricoDeExecucoes.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"
#include "support/database/TestDatabase.h"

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

namespace {

// conversor started in the background with `argumentos` (its output dropped); its process id.
pid_t conversorEmSegundoPlano(const std::filesystem::path& dir, const std::string& argumentos) {
    const auto pid = dir / "pid";
    const std::string comando = "(" + std::string(CONVERSOR_BIN) + " " + argumentos +
                                " >/dev/null 2>&1 & echo $! >" + aspas(pid) + ")";
    if (std::system(comando.c_str()) != 0) return 0;
    return std::stoi(testsupport::readFile(pid));
}

// Ends a process outright (kill -9), as a power cut would, and waits until it is gone.
void mataDeVez(pid_t processo) {
    ASSERT_EQ(kill(processo, SIGKILL), 0);
    for (int i = 0; i < 200 && kill(processo, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A run killed outright (kill -9) has no chance to keep its report: its entry, written as it
// started, stays and says the run did not finish, with the database and the workbook.
TEST_F(HistoricoDaLinhaDeComando, ARunKilledOutrightLeavesItsEntryAsNotFinished) {
    const auto ini = dir / "conversor.ini";
    testsupport::writePrivateFile(ini, "[database]\ndatabase = " + db.path().string() + "\n");
    // A workbook that never comes: the run waits on it until it is killed.
    const auto fifo = dir / "espera.xlsx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t processo = conversorEmSegundoPlano(
        dir.path(), "run UnificaCadastroDuplicados " + aspas(fifo) + " --config " + aspas(ini));
    ASSERT_NE(processo, 0);
    const auto pasta = dir / "execucoes";
    std::vector<principal::ExecucaoGuardada> guardadas;
    for (int i = 0; i < 200 && guardadas.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        guardadas = principal::execucoesGuardadas(pasta);
    }
    mataDeVez(processo);

    guardadas = principal::execucoesGuardadas(pasta);
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].rotina, "UnificaCadastroDuplicados");
    EXPECT_EQ(guardadas[0].resultado, "não terminou");
    EXPECT_NE(guardadas[0].banco.find(db.path().string()), std::string::npos) << guardadas[0].banco;
    EXPECT_EQ(guardadas[0].planilha, fifo.string());
    EXPECT_TRUE(platform::isPrivateFile(guardadas[0].arquivo));

    // A run that ends keeps its report and its summary beside the entry left.
    const auto saida =
        conversor("run UnificaCadastroDuplicados " + aspas(planilha) + " --config " + aspas(ini), dir);
    ASSERT_EQ(saida.codigo, 0) << saida.err;
    guardadas = principal::execucoesGuardadas(pasta);
    ASSERT_EQ(guardadas.size(), 2u);
    EXPECT_EQ(guardadas[0].resultado, "concluída");
    EXPECT_EQ(guardadas[0].planilha, planilha.string());
    EXPECT_EQ(guardadas[0].contagens.rfind("linhas lidas: 1  aplicadas: 1", 0), 0u) << guardadas[0].contagens;
    EXPECT_EQ(guardadas[1].resultado, "não terminou");
}

}  // namespace

namespace {

// Over a server, the entry of a run under way says up to which row its work is committed, as the
// run goes: a run killed outright while row 3 waits for a record another connection holds leaves
// rows 1 and 2 told as written, and they are.
TEST(HistoricoNoServidor, TheEntryOfARunKilledOutrightSaysUpToWhichRowItsWorkIsCommitted) {
    const char* servidor = std::getenv("CONVERSOR_TEST_SERVER");
    if (!servidor || !*servidor) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
    testsupport::TempDir dir;
    const auto arquivo = dir / "servidor.fdb";
    std::filesystem::copy_file(testsupport::templateDatabase(), arquivo);
    banco::ConnectionSettings settings;
    settings.database = std::string(servidor) + ":" + arquivo.string();
    const auto ini = dir / "conversor.ini";
    testsupport::writePrivateFile(ini,
                                  "[database]\ndatabase = " + settings.database + "\ncommit_every = 1 row\n");
    const auto planilha = dir / "pares.xlsx";
    testsupport::writeWorkbook(
        planilha, {{"A1", "2"}, {"B1", "1"}, {"A2", "3"}, {"B2", "1"}, {"A3", "4"}, {"B3", "1"}});

    banco::Conexao segura(settings);
    banco::Query q(segura);
    for (const char* codigo : {"000000001", "000000002", "000000003", "000000004"})
        q.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)", {std::string(codigo)});
    // Row 3 removes taxpayer 4: this connection holds its record until the run is killed.
    segura.startTransaction(banco::TTransactionDesc{1, 0, banco::Isolamento::ReadCommitted, 0});
    q.execute("update GR_CONTRIBUINTES set NOME_CNT = 'segura' where COD_CNT = '000000004'", {});
    segura.flush();

    // This test's own connection is the tool's too: the run is told to go on.
    const pid_t processo =
        conversorEmSegundoPlano(dir.path(), "run UnificaCadastroDuplicados " + aspas(planilha) +
                                                " --config " + aspas(ini) + " --mesmo-com-outra-execucao");
    ASSERT_NE(processo, 0);
    const auto pasta = dir / "execucoes";
    std::vector<principal::ExecucaoGuardada> guardadas;
    for (int i = 0; i < 400 && (guardadas.empty() || guardadas[0].gravadasAte < 2); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        guardadas = principal::execucoesGuardadas(pasta);
    }
    mataDeVez(processo);
    segura.rollback();

    guardadas = principal::execucoesGuardadas(pasta);
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].resultado, "não terminou");
    EXPECT_EQ(guardadas[0].gravadasAte, 2);
    q.open("select list(COD_CNT, ',') V from (select COD_CNT from GR_CONTRIBUINTES order by COD_CNT)", {});
    EXPECT_EQ(q.asString("V"), "000000001,000000004");
}

}  // namespace
