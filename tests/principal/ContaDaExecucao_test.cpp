// What a run says of its rows is what the database holds: a statement refused after its row
// ended is charged to that row, each row counts its own changed rows, and rows lost with the
// connection are not called applied.

#include <gtest/gtest.h>

#include <stdexcept>

#include "banco/DatabaseError.h"
#include "principal/TFPrincipal.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using principal::Desfecho;
using principal::LinhaPlanilha;
using principal::Situacao;
using principal::TFPrincipal;
using principal::Transacao;

// Each row reads before it writes (so that the rows before it that waited go to the database
// then) and inserts the taxpayer of A named B.
Desfecho leEGrava(TFPrincipal& form, LinhaPlanilha& linha) {
    const auto a = linha.celula("A");
    if (a.vazia()) return linha.ignora("coluna A vazia");
    form.QVerifica.open("select count(*) QUANTOS from GR_CONTRIBUINTES", {});
    form.QVerifica.close();
    form.QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, ?, ?)",
                           {a.aparado(), linha.celula("B").aparado()});
    if (a.aparado() == "cai") {
        // The server goes away: the connection is gone with everything not committed.
        form.Conexao.disconnect();
        throw banco::ConnectionLost("A conexão com o banco de dados foi perdida");
    }
    return Desfecho::Aplicada;
}

void percorre(TFPrincipal& form, const std::string& nomearq) {
    const auto planilha = form.AbrePlanilha(nomearq);
    form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) { return leEGrava(form, linha); });
}

const principal::RegistraRotina tudoOuNada{{
    .nome = "TesteContaTudoOuNada",
    .linhas = {2, 5},
    .transacao = Transacao::Propria,
    .descricao = "lê e grava em uma transação",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            form.IniciaTransacao();
            percorre(form, nomearq);
            form.ConfirmaTransacao();
        },
    .colunas = {{"A", "código"}, {"B", "nome"}},
}};

const principal::RegistraRotina porLinha{{
    .nome = "TesteContaPorLinha",
    .linhas = {2, 6},
    .transacao = Transacao::PorLinha,
    .descricao = "lê e grava uma linha por vez",
    .comPlanilha = &percorre,
    .colunas = {{"A", "código"}, {"B", "nome"}},
}};

class ContaDaExecucao : public testsupport::FormFixture {
  protected:
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "p.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
    const std::vector<principal::RegistroLinha>& registros() const {
        return form.UltimoRelatorio().registros;
    }
    const principal::RegistroLinha& linha(int numero) const {
        for (const auto& registro : registros())
            if (registro.daPlanilha && registro.numero == numero) return registro;
        throw std::logic_error("no record of row " + std::to_string(numero));
    }
};

TEST_F(ContaDaExecucao, AnAllOrNothingRunNamesTheRowWhoseWaitingStatementWasRefused) {
    // Row 3's name is too long for its column; its insert waits and is refused when row 4 reads.
    const auto resumo = executa("TesteContaTudoOuNada", planilha({{"A2", "c2"},
                                                                  {"B2", "Dois"},
                                                                  {"A3", "c3"},
                                                                  {"B3", std::string(101, 'n')},
                                                                  {"A4", "c4"},
                                                                  {"B4", "Quatro"},
                                                                  {"A5", "c5"}}));
    ASSERT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_EQ(erro.rfind("TesteContaTudoOuNada: Linha 3, célula B3 (", 0), 0u) << erro;
    EXPECT_NE(erro.find("Instrução: insert into GR_CONTRIBUINTES"), std::string::npos) << erro;
    EXPECT_EQ(resumo.ultimaLinha, 3);

    EXPECT_EQ(linha(2).situacao, Situacao::Desfeita);
    EXPECT_EQ(linha(2).linhasAlteradas, 1u);  // its own insert
    EXPECT_EQ(linha(2).instrucoes, 2u);
    EXPECT_EQ(linha(3).situacao, Situacao::Falhou);
    EXPECT_EQ(linha(3).mensagem, erro);
    EXPECT_EQ(linha(3).linhasAlteradas, 0u);
    EXPECT_EQ(linha(4).situacao, Situacao::NaoAlcancada);
    EXPECT_EQ(linha(5).situacao, Situacao::NaoAlcancada);
    EXPECT_TRUE(coluna("select COD_CNT V from GR_CONTRIBUINTES").empty());

    // A run that ends: each row has the rows it changed, whichever batch carried them.
    ASSERT_TRUE(
        executa("TesteContaTudoOuNada", planilha({{"A2", "c2"}, {"A3", "c3"}, {"A4", "c4"}})).concluida);
    for (int numero = 2; numero <= 4; ++numero) {
        EXPECT_EQ(linha(numero).situacao, Situacao::Aplicada) << numero;
        EXPECT_EQ(linha(numero).linhasAlteradas, 1u) << numero;
    }
}

TEST_F(ContaDaExecucao, RowsLostWithTheConnectionAreLostNotApplied) {
    auto configuracao = form.configuracao();
    configuracao.conexao.commitEvery = {.rows = 100, .milliseconds = 0};  // one group for the whole run
    form.setConfiguracao(configuracao);
    const auto resumo =
        executa("TesteContaPorLinha",
                planilha({{"A2", "c2"}, {"A3", "c3"}, {"A4", "c4"}, {"A5", "cai"}, {"A6", "c6"}}));
    ASSERT_FALSE(resumo.concluida);
    EXPECT_TRUE(coluna("select COD_CNT V from GR_CONTRIBUINTES").empty());
    for (int numero = 2; numero <= 4; ++numero) {
        EXPECT_EQ(linha(numero).situacao, Situacao::Perdida) << numero;
        EXPECT_NE(linha(numero).mensagem.find("a conexão caiu antes da confirmação"), std::string::npos);
    }
    EXPECT_EQ(linha(5).situacao, Situacao::Falhou);
    EXPECT_EQ(linha(6).situacao, Situacao::NaoAlcancada);
    EXPECT_EQ(resumo.linhasAplicadas, 0u);
    EXPECT_EQ(resumo.linhasPerdidas, 3u);
    EXPECT_EQ(resumo.ultimaConfirmada, 0);
    EXPECT_EQ(resumo.retomada.ultimaGravada, 0);
    EXPECT_EQ(resumo.retomada.continuaDe, 2);
}

}  // namespace
