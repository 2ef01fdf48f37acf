// A network that drops in the middle of a run, through a proxy the test starts: the run ends at
// once and says so, nothing connects again behind its back (an all-or-nothing routine keeps
// nothing; a routine that commits row by row keeps the rows before); and a commit whose answer is
// lost is found out, never guessed: the message tells what was committed, and the command to go on
// never applies a row twice.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "principal/TFPrincipal.h"
#include "robustez/ServidorPrivado.h"
#include "support/ProxyDeFalhas.h"
#include "support/RecordingDisplay.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"
#include "support/database/BancoPeloProxy.h"
#include "support/database/TestDatabase.h"

namespace {

using principal::Desfecho;
using principal::LinhaPlanilha;
using principal::TFPrincipal;
using testsupport::ProxyDeFalhas;

// Called in each row of the test routines, before its write.
std::function<void(int)> antesDeGravar;

// Writes taxpayer A through the cached insert, which lists a row the database refuses and goes on.
const principal::RegistraRotina gravaEmCache{{
    .nome = "TesteGravaEmCache",
    .linhas = {1, 5},
    .descricao = "grava um contribuinte por linha pela gravação em cache",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            const auto planilha = form.AbrePlanilha(nomearq);
            form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) {
                form.cdsDestino.close();
                form.cdsDestino.setCommandText("select COD_EMP_CNT, COD_CNT from GR_CONTRIBUINTES");
                form.cdsDestino.open();
                form.cdsDestino.append();
                form.cdsDestino.set("COD_EMP_CNT", std::int64_t{1});
                form.cdsDestino.set("COD_CNT", linha.celula("A").aparado());
                if (antesDeGravar) antesDeGravar(linha.numero());
                form.cdsDestino.applyUpdates(-1);
                return Desfecho::Aplicada;
            });
            form.cdsDestino.close();
        },
}};

// Appends an "x" to the name of taxpayer A: a row applied twice leaves "xx".
const principal::RegistraRotina acrescenta{{
    .nome = "TesteAcrescenta",
    .linhas = {1, 6},
    .descricao = "acrescenta um x ao nome de um contribuinte por linha",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            const auto planilha = form.AbrePlanilha(nomearq);
            form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) {
                if (antesDeGravar) antesDeGravar(linha.numero());
                form.QVerifica.execute(
                    "update GR_CONTRIBUINTES set NOME_CNT = NOME_CNT || 'x' where COD_EMP_CNT = 1 and "
                    "COD_CNT = ?",
                    {linha.celula("A").aparado()});
                return Desfecho::Aplicada;
            });
        },
}};

// The same, then reads the name back: each row's update reaches the server within the row.
const principal::RegistraRotina acrescentaELe{{
    .nome = "TesteAcrescentaELe",
    .linhas = {1, 6},
    .descricao = "acrescenta um x ao nome de um contribuinte por linha e lê o nome",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            const auto planilha = form.AbrePlanilha(nomearq);
            form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) {
                const std::string codigo = linha.celula("A").aparado();
                if (antesDeGravar) antesDeGravar(linha.numero());
                form.QVerifica.execute(
                    "update GR_CONTRIBUINTES set NOME_CNT = NOME_CNT || 'x' where COD_EMP_CNT = 1 and "
                    "COD_CNT = ?",
                    {codigo});
                form.QVerifica.open(
                    "select NOME_CNT from GR_CONTRIBUINTES where COD_EMP_CNT = 1 and COD_CNT = ?", {codigo});
                return Desfecho::Aplicada;
            });
        },
}};

// A display that calls `aoMostrarLinha` when the run reaches each row.
class DisplayDaLinha : public testsupport::RecordingDisplay {
  public:
    void progress(const principal::Progresso& p) override {
        const bool nova = progresso.empty() || progresso.back().linha != p.linha;
        RecordingDisplay::progress(p);
        if (nova && aoMostrarLinha) aoMostrarLinha(p.linha);
    }
    std::function<void(int)> aoMostrarLinha;
};

std::string linhas(const std::vector<std::string>& textos) {
    std::string junto;
    for (const auto& texto : textos) junto += texto + "\n";
    return junto;
}

// A copy of the test database on the shared test server, reached through a proxy that drops.
class QuedaDaRede : public ::testing::Test, protected testsupport::BancoPeloProxy {
  protected:
    void SetUp() override {
        if (!abre(arquivo)) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
    }
    void TearDown() override { antesDeGravar = nullptr; }

    testsupport::TempDir dir;
    std::filesystem::path arquivo = dir / "queda.fdb";
    std::filesystem::path planilha = dir / "linhas.xlsx";
    DisplayDaLinha display;
};

// IndicedeCorrecao and Email keep all or nothing: a network that drops at row 50 and comes back at
// once ends the run at its next request; no later row is written on a new connection of its own.
// Their rows' inserts wait in batches: that request is the batch of a later row, or the commit
// after the rows, and the rows applied before are told as lost.
TEST_F(QuedaDaRede, AnAllOrNothingRoutineKeepsNothing) {
    std::vector<std::pair<std::string, std::string>> indices, contatos;
    const char* meses[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                           "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
    for (int linha = 2; linha <= 121; ++linha) {
        const std::string n = std::to_string(linha);
        if ((linha - 2) % 12 == 0) indices.emplace_back("A" + n, std::to_string(2001 + (linha - 2) / 12));
        indices.emplace_back("B" + n, meses[(linha - 2) % 12]);
        indices.emplace_back("C" + n, "1");
        contatos.insert(contatos.end(), {{"B" + n, "12345678901"}, {"C" + n, "Ana " + n}, {"D" + n, "a@x"}});
    }
    {
        banco::Conexao conexao(direto);
        banco::Query q(conexao);
        q.execute("insert into CLIENTES (CODCLI, CADASTRO) values (1, '12345678901')", {});
    }
    const struct Caso {
        std::string rotina;
        std::vector<std::pair<std::string, std::string>> celulas;
        std::string tabela;
    } casos[] = {{"IndicedeCorrecao", indices, "GR_INDICEDESDO"}, {"Email", contatos, "CADCONTATOS"}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.rotina);
        display.events.clear();
        display.progresso.clear();
        testsupport::writeWorkbook(planilha, caso.celulas);
        display.aoMostrarLinha = [&](int linha) {
            if (linha == 50) proxy->corta();
        };
        TFPrincipal form(display, {configuracao});
        form.FormCreate();
        const auto resumo = form.Executa(*principal::encontraRotina(caso.rotina), planilha.string());
        EXPECT_FALSE(resumo.concluida);
        EXPECT_EQ(coluna("select cast(count(*) as varchar(10)) V from " + caso.tabela),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(display.errors().size(), 1u) << linhas(display.errors());
        const std::string erro = linhas(display.errors());
        EXPECT_GE(resumo.ultimaLinha, 50);
        const std::string linha =
            resumo.ultimaLinha <= 121 ? "Linha " + std::to_string(resumo.ultimaLinha) + ": " : "";
        EXPECT_EQ(erro.rfind(caso.rotina + ": " + linha + "A conexão com o banco de dados", 0), 0u) << erro;
        EXPECT_NE(erro.find("a execução para aqui, sem conectar de novo"), std::string::npos) << erro;
        // The lost connection is not a row the database refused.
        EXPECT_TRUE(display.items().empty()) << linhas(display.items());
        EXPECT_EQ(resumo.linhasAplicadas, 0u);
        EXPECT_GE(resumo.linhasPerdidas, 48u);  // rows 2 to 49 at least, none of them kept
    }
}

// A routine that commits row by row keeps the rows committed before the drop and stops at the row
// it dropped in, though its cached insert lists the rows the database refuses and goes on.
TEST_F(QuedaDaRede, ARowByRowRoutineKeepsTheRowsBeforeAndStops) {
    configuracao.commitEvery = banco::ConnectionSettings::parseCommitEvery("1 row");
    testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"A5", "5"}});
    antesDeGravar = [&](int linha) {
        if (linha == 3) proxy->corta();
    };
    TFPrincipal form(display, {configuracao});
    form.FormCreate();
    const auto resumo = form.Executa(*principal::encontraRotina("TesteGravaEmCache"), planilha.string());
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(coluna("select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT"),
              (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(display.errors().size(), 1u) << linhas(display.errors());
    const std::string erro = display.errors()[0];
    EXPECT_EQ(erro.rfind("TesteGravaEmCache: Linha 3: A conexão com o banco de dados", 0), 0u) << erro;
    EXPECT_NE(erro.find("a execução para aqui, sem conectar de novo"), std::string::npos) << erro;
    EXPECT_TRUE(display.items().empty()) << linhas(display.items());
    EXPECT_EQ(resumo.ultimaConfirmada, 2);
    EXPECT_EQ(resumo.retomada.continuaDe, 3);
}

// A dry run goes on past a row the database refuses, but a network that drops ends it at once:
// the row it dropped in is where it stops, the rows after it are not reached.
TEST_F(QuedaDaRede, ADryRunGoesOnPastAFailingRowButNotPastADrop) {
    {
        banco::Conexao conexao(direto);
        banco::Query q(conexao);
        q.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '1', 'a')", {});
        // A name as long as its column: one more character is refused.
        q.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '2', ?)",
                  {std::string(100, 'n')});
    }
    testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"A2", "2"}, {"A3", "1"}, {"A4", "1"}, {"A5", "1"}});
    antesDeGravar = [&](int linha) {
        if (linha == 4) proxy->corta();
    };
    TFPrincipal form(display, {configuracao});
    form.FormCreate();
    principal::OpcoesExecucao opcoes;
    opcoes.simulacao = true;
    const auto resumo =
        form.Executa(*principal::encontraRotina("TesteAcrescentaELe"), planilha.string(), opcoes);
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u) << linhas(display.errors());
    const std::string erro = display.errors()[0];
    EXPECT_EQ(erro.rfind("TesteAcrescentaELe: Linha 4: A conexão com o banco de dados", 0), 0u) << erro;
    std::vector<std::pair<int, principal::Situacao>> situacoes;
    for (const auto& registro : form.UltimoRelatorio().registros)
        if (registro.numero > 0 && registro.numero <= 5)
            situacoes.emplace_back(registro.numero, registro.situacao);
    using S = principal::Situacao;
    EXPECT_EQ(situacoes, (std::vector<std::pair<int, S>>{{1, S::SeriaAplicada},
                                                         {2, S::Falhou},
                                                         {3, S::SeriaAplicada},
                                                         {4, S::Falhou},
                                                         {5, S::NaoAlcancada}}));
    EXPECT_EQ(coluna("select NOME_CNT V from GR_CONTRIBUINTES where COD_CNT = '1'"),
              std::vector<std::string>{"a"});
}

// A private server that does not encrypt its wire, so that the proxy sees the commit go by.
class CommitSemResposta : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!robustez::ServidorPrivado::configurado()) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
        servidor = std::make_unique<robustez::ServidorPrivado>(true);
        std::filesystem::copy_file(testsupport::templateDatabase(), arquivo);
        direto.database = servidor->banco(arquivo);
        proxy = std::make_unique<ProxyDeFalhas>(std::stoi(servidor->porta()));
        configuracao.database = proxy->banco(arquivo.string());
        // Two rows to a commit: the commit after row 4 is the one that fails.
        configuracao.commitEvery = banco::ConnectionSettings::parseCommitEvery("2 rows");
        std::vector<std::pair<std::string, std::string>> celulas;
        banco::Conexao conexao(direto);
        banco::Query q(conexao);
        for (int i = 1; i <= 6; ++i) {
            celulas.emplace_back("A" + std::to_string(i), std::to_string(i));
            q.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, ?, '')",
                      {std::to_string(i)});
        }
        testsupport::writeWorkbook(planilha, celulas);
    }
    void TearDown() override { antesDeGravar = nullptr; }

    std::vector<std::string> nomes() {
        banco::Conexao conexao(direto);
        banco::Query q(conexao);
        std::vector<std::string> valores;
        for (q.open("select NOME_CNT from GR_CONTRIBUINTES order by COD_CNT", {}); !q.eof(); q.next())
            valores.push_back(q.asString("NOME_CNT"));
        return valores;
    }

    testsupport::TempDir dir;
    std::filesystem::path arquivo = dir / "commit.fdb";
    std::filesystem::path planilha = dir / "linhas.xlsx";
    banco::ConnectionSettings configuracao, direto;
    std::unique_ptr<robustez::ServidorPrivado> servidor;
    std::unique_ptr<ProxyDeFalhas> proxy;
    testsupport::RecordingDisplay display;
};

TEST_F(CommitSemResposta, IsFoundOutBeforeTheRunTellsAnything) {
    using NoCommit = ProxyDeFalhas::NoCommit;
    const struct Caso {
        NoCommit falha;
        std::string mensagem;            // what the stop message tells of the commit
        int ultimaConfirmada;            // rows 3 and 4 went with the commit that failed
        int continuaDe;                  // 0: no command to go on
        std::vector<std::string> antes;  // the names after the run
    } casos[] = {
        {NoCommit::PerdeAResposta,
         "A confirmação chegou ao banco antes de a conexão cair (consultado ao conectar de novo): as linhas "
         "3 a 4 "
         "estão gravadas",
         4,
         5,
         {"x", "x", "x", "x", "", ""}},
        // The commit never reached the server: the prepared transaction waits there, in limbo, until
        // the run rolls it back (else its records would stay locked for the run that goes on).
        {NoCommit::PerdeOCommit,
         "A confirmação não chegou ao banco (consultado ao conectar de novo): ela foi desfeita",
         2,
         3,
         {"x", "x", "", "", "", ""}},
        // The database cannot be reached again: the run says it does not know, and gives no command
        // that could apply rows 3 and 4 a second time.
        {NoCommit::PerdeARespostaESomeDepois,
         "Não foi possível saber se a confirmação chegou ao banco, que não pôde ser consultado de novo: não "
         "se "
         "sabe se as linhas 3 a 4 foram gravadas",
         2,
         0,
         {"x", "x", "x", "x", "", ""}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.mensagem);
        // A fresh database and proxy for each case.
        TearDown();
        servidor.reset();
        proxy.reset();
        std::filesystem::remove(arquivo);
        SetUp();
        display.events.clear();
        antesDeGravar = [&](int linha) {
            if (linha == 3) proxy->falhaNoProximoCommit(caso.falha);
        };
        {
            TFPrincipal form(display, {configuracao});
            form.FormCreate();
            const auto resumo =
                form.Executa(*principal::encontraRotina("TesteAcrescenta"), planilha.string());
            EXPECT_TRUE(proxy->commitFalhou());
            EXPECT_FALSE(resumo.concluida);
            ASSERT_EQ(display.errors().size(), 1u);
            const std::string erro = display.errors()[0];
            EXPECT_EQ(erro.rfind("TesteAcrescenta: A conexão com o banco de dados", 0), 0u) << erro;
            EXPECT_NE(erro.find(caso.mensagem), std::string::npos) << erro;
            EXPECT_EQ(resumo.ultimaConfirmada, caso.ultimaConfirmada) << erro;
            EXPECT_EQ(resumo.retomada.continuaDe, caso.continuaDe) << erro;
            if (caso.continuaDe == 0) {
                EXPECT_NE(resumo.retomada.motivo.find("Não se sabe se as linhas 3 a 4 foram gravadas"),
                          std::string::npos)
                    << resumo.retomada.motivo;
                const auto& registros = form.UltimoRelatorio().registros;
                ASSERT_GE(registros.size(), 4u);
                EXPECT_EQ(registros[2].situacao, principal::Situacao::Incerta);
                EXPECT_EQ(registros[3].situacao, principal::Situacao::Incerta);
            }
        }
        EXPECT_EQ(nomes(), caso.antes);
        if (caso.continuaDe == 0) continue;

        // Going on from where the run says applies every row once.
        antesDeGravar = nullptr;
        TFPrincipal form(display, {configuracao});
        form.FormCreate();
        principal::OpcoesExecucao opcoes;
        opcoes.deLinha = caso.continuaDe;
        const auto resto =
            form.Executa(*principal::encontraRotina("TesteAcrescenta"), planilha.string(), opcoes);
        EXPECT_TRUE(resto.concluida) << resto.erro;
        EXPECT_EQ(nomes(), std::vector<std::string>(6, "x"));
    }
}

// An all-or-nothing routine whose one commit reached the database: everything is written, and
// the run says so instead of asking to run it again from the start.
TEST_F(CommitSemResposta, OfAnAllOrNothingRoutineThatReachedTheDatabaseAsksForNoSecondRun) {
    testsupport::writeWorkbook(planilha,
                               {{"A2", "2015"}, {"B2", "JAN"}, {"C2", "1"}, {"B3", "FEV"}, {"C3", "2"}});
    DisplayDaLinha linhas;
    linhas.aoMostrarLinha = [&](int linha) {
        if (linha == 3) proxy->falhaNoProximoCommit(ProxyDeFalhas::NoCommit::PerdeAResposta);
    };
    TFPrincipal form(linhas, {configuracao});
    form.FormCreate();
    const auto resumo = form.Executa(*principal::encontraRotina("IndicedeCorrecao"), planilha.string());
    EXPECT_TRUE(proxy->commitFalhou());
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(linhas.errors().size(), 1u);
    EXPECT_NE(linhas.errors()[0].find("A confirmação chegou ao banco antes de a conexão cair"),
              std::string::npos)
        << linhas.errors()[0];
    EXPECT_EQ(resumo.retomada.continuaDe, 0);
    EXPECT_NE(resumo.retomada.motivo.find("gravou tudo o que fez"), std::string::npos)
        << resumo.retomada.motivo;
    banco::Conexao conexao(direto);
    banco::Query q(conexao);
    q.open("select count(*) QUANTOS from GR_INDICEDESDO", {});
    EXPECT_EQ(q.asInteger("QUANTOS"), 2);
}

}  // namespace
