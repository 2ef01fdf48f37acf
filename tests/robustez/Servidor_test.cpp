// A server that goes away in the middle of a run, and one that cannot be reached: clear errors that
// name the database, the rows committed before intact, nothing of the row under way, and a form
// that runs again once the server is back.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "planilha/Planilha.h"
#include "principal/TFPrincipal.h"
#include "robustez/ServidorPrivado.h"
#include "support/RecordingDisplay.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

using principal::Desfecho;
using principal::LinhaPlanilha;
using principal::TFPrincipal;

constexpr const char* kGrava =
    "update or insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?) matching (COD_EMP_CNT, "
    "COD_CNT)";

// Called between the two statements of a row.
std::function<void(int)> entreAsInstrucoes;

// Each row writes two taxpayers, "<A>a" and "<A>b": a row is whole when both are there.
const principal::RegistraRotina duasInstrucoes{{
    .nome = "TesteDuasInstrucoes",
    .linhas = {1, 5},
    .descricao = "grava dois contribuintes por linha",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            const auto planilha = form.AbrePlanilha(nomearq);
            form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) {
                const std::string codigo = linha.celula("A").aparado();
                form.QVerifica.execute(kGrava, {codigo + "a"});
                if (entreAsInstrucoes) entreAsInstrucoes(linha.numero());
                form.QVerifica.execute(kGrava, {codigo + "b"});
                return Desfecho::Aplicada;
            });
        },
}};

class Servidor : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!robustez::ServidorPrivado::configurado()) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
        servidor = std::make_unique<robustez::ServidorPrivado>();
        std::filesystem::copy_file(testsupport::templateDatabase(), arquivo);
        configuracao.database = servidor->banco(arquivo);
        testsupport::writeWorkbook(planilha,
                                   {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"A5", "5"}});
    }
    void TearDown() override { entreAsInstrucoes = nullptr; }

    std::vector<std::string> contribuintes() {
        banco::Conexao conexao(configuracao);
        banco::Query q(conexao);
        std::vector<std::string> codigos;
        for (q.open("select COD_CNT from GR_CONTRIBUINTES order by COD_CNT", {}); !q.eof(); q.next())
            codigos.push_back(q.asString("COD_CNT"));
        return codigos;
    }

    testsupport::TempDir dir;
    std::filesystem::path arquivo = dir / "servidor.fdb";
    std::filesystem::path planilha = dir / "linhas.xlsx";
    banco::ConnectionSettings configuracao;
    std::unique_ptr<robustez::ServidorPrivado> servidor;
    testsupport::RecordingDisplay display;
};

TEST_F(Servidor, GoneInTheMiddleOfARowKeepsTheRowsBeforeAndNothingOfThatRow) {
    // Each row committed on its own, so that the rows before the third are known to be committed.
    configuracao.commitEvery = banco::ConnectionSettings::parseCommitEvery("1 row");
    TFPrincipal form(display, {configuracao});
    form.FormCreate();
    const auto& rotina = *principal::encontraRotina("TesteDuasInstrucoes");
    entreAsInstrucoes = [&](int linha) {
        if (linha == 3) servidor->mata();
    };
    const auto primeira = form.Executa(rotina, planilha.string());
    EXPECT_FALSE(primeira.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    // Row 3's writes waited for its commit, which met the lost connection: row 3 is the one lost.
    EXPECT_EQ(erro.rfind("TesteDuasInstrucoes: A conexão com o banco de dados (servidor localhost/" +
                             servidor->porta() + ", banco " + arquivo.string() + ") foi perdida: ",
                         0),
              0u)
        << erro;
    EXPECT_NE(erro.find("Não confirmada, e por isso perdida: linha 3"), std::string::npos) << erro;
    EXPECT_EQ(primeira.retomada.continuaDe, 3);

    servidor->inicia();
    EXPECT_EQ(contribuintes(), (std::vector<std::string>{"1a", "1b", "2a", "2b"}));

    // The same form runs again once the server is back, and completes the work.
    entreAsInstrucoes = nullptr;
    const auto segunda = form.Executa(rotina, planilha.string());
    EXPECT_TRUE(segunda.concluida) << segunda.erro;
    EXPECT_EQ(contribuintes(),
              (std::vector<std::string>{"1a", "1b", "2a", "2b", "3a", "3b", "4a", "4b", "5a", "5b"}));
}

// Rows finished since the last commit go with the connection: the run does not count them as
// written, and a new run starts from the first of them.
TEST_F(Servidor, GoneBeforeTheGroupIsCommittedLosesTheWholeGroupAndSaysSo) {
    configuracao.commitEvery = banco::ConnectionSettings::parseCommitEvery("100 rows");
    TFPrincipal form(display, {configuracao});
    form.FormCreate();
    entreAsInstrucoes = [&](int linha) {
        if (linha == 3) servidor->mata();
    };
    const auto resumo = form.Executa(*principal::encontraRotina("TesteDuasInstrucoes"), planilha.string());
    EXPECT_FALSE(resumo.concluida);
    servidor->inicia();
    EXPECT_TRUE(contribuintes().empty());
    EXPECT_EQ(resumo.ultimaConfirmada, 0);
    EXPECT_EQ(resumo.retomada.continuaDe, 1);
    // The rows' writes waited for the commit after the last row, which met the lost connection:
    // the message names the rows that were not written, and the report calls them lost, not applied.
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_EQ(display.errors()[0].rfind("TesteDuasInstrucoes: A conexão com o banco de dados", 0), 0u)
        << display.errors()[0];
    EXPECT_NE(display.errors()[0].find("Não confirmadas, e por isso perdidas: linhas 1 a 5"),
              std::string::npos)
        << display.errors()[0];
    EXPECT_EQ(resumo.linhasAplicadas, 0u);
    EXPECT_EQ(resumo.linhasPerdidas, 5u);
    const auto& registros = form.UltimoRelatorio().registros;
    ASSERT_EQ(registros.size(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(registros[i].situacao, principal::Situacao::Perdida) << i;
    EXPECT_EQ(registros[5].situacao, principal::Situacao::Falhou);
    EXPECT_EQ(registros[5].numero, 0);
}

TEST_F(Servidor, UnreachableAtTheFirstStatementIsAClearErrorNamingTheDatabase) {
    configuracao.connectTimeout = std::chrono::seconds(1);
    const std::string banco =
        "(servidor localhost/" + servidor->porta() + ", banco " + arquivo.string() + ")";

    // A server that accepts the connection and never answers: the connect timeout ends the wait.
    servidor->congela();
    {
        TFPrincipal form(display, {configuracao});
        form.FormCreate();
        const auto resumo =
            form.Executa(*principal::encontraRotina("TesteDuasInstrucoes"), planilha.string());
        EXPECT_FALSE(resumo.concluida);
    }
    servidor->descongela();
    // No server at all.
    servidor->mata();
    {
        TFPrincipal form(display, {configuracao});
        form.FormCreate();
        const auto resumo =
            form.Executa(*principal::encontraRotina("TesteDuasInstrucoes"), planilha.string());
        EXPECT_FALSE(resumo.concluida);
    }
    const auto erros = display.errors();
    ASSERT_EQ(erros.size(), 2u);
    for (const auto& erro : erros)
        EXPECT_NE(erro.find("Não foi possível conectar ao banco de dados " + banco), std::string::npos)
            << erro;
    EXPECT_NE(erros[0].find("O servidor não respondeu em 1 s (connect_timeout"), std::string::npos)
        << erros[0];

    servidor->inicia();
    EXPECT_TRUE(contribuintes().empty());
}

}  // namespace
