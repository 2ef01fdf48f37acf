// Two runs on one server database at once: a run that finds another process of the tool attached
// to its database does nothing and exits 2, naming the other's host and process, unless
// --mesmo-com-outra-execucao says to go on. Runs only where a Firebird server listens
// (CONVERSOR_TEST_SERVER). An embedded file needs no such look: a second process cannot open it.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "cli/ConversorProcesso.h"
#include "principal/Diario.h"
#include "principal/HistoricoDeExecucoes.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

using clitest::aspas;
using clitest::conversor;

class OutraExecucao : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* servidor = std::getenv("CONVERSOR_TEST_SERVER");
        if (!servidor || !*servidor) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
        arquivo = dir / "servidor.fdb";
        std::filesystem::copy_file(testsupport::templateDatabase(), arquivo);
        settings.database = std::string(servidor) + ":" + arquivo.string();
        ini = dir / "conversor.ini";
        testsupport::writePrivateFile(ini, "[database]\ndatabase = " + settings.database + "\n");
        banco::Conexao conexao(settings);
        banco::Query q(conexao);
        for (const char* codigo : {"000000001", "000000002"})
            q.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                      {std::string(codigo)});
        planilha = dir / "pares.xlsx";
        testsupport::writeWorkbook(planilha, {{"A1", "2"}, {"B1", "1"}});
    }

    std::string contribuintes() {
        banco::Conexao conexao(settings);
        banco::Query q(conexao);
        q.open("select list(COD_CNT, ',') V from GR_CONTRIBUINTES", {});
        return q.asString("V");
    }

    // The host the server was told for a connection of this machine.
    static std::string maquina(banco::Conexao& conexao) {
        banco::Query q(conexao);
        q.open(
            "select trim(MON$REMOTE_HOST) V from MON$ATTACHMENTS where MON$ATTACHMENT_ID = "
            "current_connection",
            {});
        return q.asString("V");
    }

    std::string executa(const std::string& resto = "") {
        return "run UnificaCadastroDuplicados " + aspas(planilha) + " --sem-historico --config " +
               aspas(ini) + resto;
    }

    testsupport::TempDir dir;
    std::filesystem::path arquivo;
    std::filesystem::path ini;
    std::filesystem::path planilha;
    banco::ConnectionSettings settings;
};

TEST_F(OutraExecucao, AnotherConnectionOfTheToolStopsTheRunUnlessTheOptionSaysToGoOn) {
    {
        banco::Conexao outra(settings);  // this test's process, as another run would be
        const std::string host = maquina(outra);
        ASSERT_FALSE(host.empty());

        const auto recusada = conversor(executa(), dir);
        EXPECT_EQ(recusada.codigo, 2) << recusada.err;
        EXPECT_NE(recusada.err.find(fmt::format(
                      "Outra execução do conversor está ligada a este banco: máquina {} (", host)),
                  std::string::npos)
            << recusada.err;
        EXPECT_NE(recusada.err.find(fmt::format(", processo {}, ", getpid())), std::string::npos)
            << recusada.err;
        EXPECT_NE(recusada.err.find("Nada foi executado"), std::string::npos) << recusada.err;
        EXPECT_EQ(contribuintes(), "000000001,000000002");

        const auto assimMesmo = conversor(executa(" --mesmo-com-outra-execucao"), dir);
        EXPECT_EQ(assimMesmo.codigo, 0) << assimMesmo.err;
        EXPECT_NE(assimMesmo.err.find("continua assim mesmo"), std::string::npos) << assimMesmo.err;
        EXPECT_EQ(contribuintes(), "000000001");
    }
    // Alone on the database, a run says nothing of others.
    testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "1"}});
    const auto sozinha = conversor(executa(" --dry-run"), dir);
    EXPECT_EQ(sozinha.codigo, 0) << sozinha.err;
    EXPECT_EQ(sozinha.err.find("Outra execução"), std::string::npos) << sozinha.err;
}

// A second conversor started while the first one runs is refused, naming the first's process.
TEST_F(OutraExecucao, ASecondConversorWhileTheFirstRunsIsRefused) {
    // Every row is listed (no code to keep): the first run fills the pipe of its output and waits
    // there, attached, while the second one starts.
    testsupport::WorkbookBuilder construtor;
    for (int linha = 1; linha <= 2000; ++linha) construtor.number(fmt::format("A{}", linha), linha + 1);
    construtor.save(planilha);
    const auto fila = dir / "saida.fifo";
    const auto script = dir / "duas.sh";
    testsupport::writeFile(
        script,
        fmt::format(
            "mkfifo {fila}\n"
            "cd {trabalho}\n"
            "{bin} {primeira} >{fila} 2>/dev/null &\n"
            "pid=$!\n"
            "echo $pid >{pid}\n"
            "{{ head -c 1 >/dev/null; {bin} {segunda} >/dev/null 2>{err}; echo $? >{rc}; cat >/dev/null; }} "
            "<{fila}\n"
            "wait $pid\n",
            fmt::arg("fila", aspas(fila)), fmt::arg("trabalho", aspas(clitest::pastaDeTrabalho(dir))),
            fmt::arg("bin", CONVERSOR_BIN), fmt::arg("primeira", executa(" --dry-run")),
            fmt::arg("segunda", executa()), fmt::arg("pid", aspas(dir / "pid.txt")),
            fmt::arg("err", aspas(dir / "err.txt")), fmt::arg("rc", aspas(dir / "rc.txt"))));
    ASSERT_EQ(std::system(("sh " + aspas(script)).c_str()), 0);
    const std::string erro = testsupport::readFile(dir / "err.txt");
    EXPECT_EQ(std::stoi(testsupport::readFile(dir / "rc.txt")), 2) << erro;
    std::string primeira = testsupport::readFile(dir / "pid.txt");
    while (!primeira.empty() && primeira.back() == '\n') primeira.pop_back();
    EXPECT_NE(erro.find(", processo " + primeira + ", "), std::string::npos) << erro;
    EXPECT_EQ(contribuintes(), "000000001,000000002");
}

// An undo while another process of the tool is attached (the run to undo may still be going on)
// is refused, and writes nothing.
TEST_F(OutraExecucao, AnUndoWhileAnotherConnectionOfTheToolIsThereIsRefused) {
    principal::ResumoExecucao resumo;
    resumo.concluida = true;
    principal::RelatorioExecucao relatorio;
    relatorio.rotina = "UnificaCadastroDuplicados";
    relatorio.inicio = std::chrono::system_clock::now();
    relatorio.banco = settings.describeDatabase();
    const auto guardada = principal::guardaExecucao(resumo, relatorio, dir / "execucoes");
    const banco::Mudanca inclusao{"GR_CONTRIBUINTES",
                                  banco::Operacao::Insercao,
                                  {"COD_EMP_CNT", "COD_CNT"},
                                  {},
                                  {{"COD_EMP_CNT", std::int64_t{1}}, {"COD_CNT", std::string("000000002")}}};
    {
        principal::Diario diario(principal::diarioDaExecucao(guardada));
        diario.grupo({&inclusao});
        diario.confirmado();
    }
    const std::string desfaz = "undo " + aspas(guardada) + " --config " + aspas(ini);
    {
        banco::Conexao outra(settings);
        ASSERT_FALSE(maquina(outra).empty());
        const auto recusada = conversor(desfaz, dir);
        EXPECT_EQ(recusada.codigo, 1) << recusada.err;
        EXPECT_NE(
            recusada.err.find("Nada foi desfeito: Outra execução do conversor está ligada a este banco"),
            std::string::npos)
            << recusada.err;
        EXPECT_EQ(contribuintes(), "000000001,000000002");
    }
    const auto feita = conversor(desfaz + " --dry-run", dir);
    EXPECT_EQ(feita.codigo, 0) << feita.err;
}

}  // namespace
