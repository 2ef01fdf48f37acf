// Over a network, the routines that write through the cached insert send their rows' inserts in
// batches: the requests a run makes grow by far less than one per row, counted by a proxy between
// the run and the shared test server. A row the database refuses in the middle of a batch is still
// listed on its own, and the rows around it are stored.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "principal/TFPrincipal.h"
#include "support/ProxyDeFalhas.h"
#include "support/RecordingDisplay.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"
#include "support/database/BancoPeloProxy.h"
#include "support/database/TestDatabase.h"

namespace {

using Celulas = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kMeses[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                  "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};

// `linhas` months from January 2001 on, one a row from row 2.
Celulas indices(int linhas) {
    Celulas celulas;
    for (int i = 0; i < linhas; ++i) {
        const std::string n = std::to_string(i + 2);
        if (i % 12 == 0) celulas.emplace_back("A" + n, std::to_string(2001 + i / 12));
        celulas.emplace_back("B" + n, kMeses[i % 12]);
        celulas.emplace_back("C" + n, std::to_string(i + 1));
    }
    return celulas;
}

// `linhas` contacts of client 1, one a row from row 2.
Celulas contatos(int linhas) {
    Celulas celulas;
    for (int i = 0; i < linhas; ++i) {
        const std::string n = std::to_string(i + 2);
        celulas.insert(celulas.end(), {{"B" + n, "12345678901"}, {"C" + n, "Ana " + n}, {"D" + n, "a@x"}});
    }
    return celulas;
}

class PedidosPorLinha : public ::testing::Test, protected testsupport::BancoPeloProxy {
  protected:
    void SetUp() override {
        if (!abre(arquivo)) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
        sql("insert into CLIENTES (CODCLI, CADASTRO) values (1, '12345678901')");
    }

    void sql(const std::string& texto) { sqls({texto}); }
    void sqls(const std::vector<std::string>& textos) {
        banco::Conexao conexao(direto);
        banco::Query q(conexao);
        for (const auto& texto : textos) q.execute(texto, {});
    }

    // Runs `rotina` on a fresh form through the proxy; the requests the run made.
    std::uint64_t pedidos(const std::string& rotina, const Celulas& celulas, bool simulacao = false) {
        testsupport::writeWorkbook(planilha, celulas);
        display.events.clear();
        principal::TFPrincipal form(display, {configuracao});
        form.FormCreate();
        proxy->zeraPedidos();
        resumo = form.Executa(*principal::encontraRotina(rotina), planilha.string(), simulacao);
        relatorio = form.UltimoRelatorio();
        form.Conexao.disconnect();
        EXPECT_TRUE(resumo.concluida) << rotina << ": " << resumo.erro;
        return proxy->pedidos();
    }

    testsupport::TempDir dir;
    std::filesystem::path arquivo = dir / "pedidos.fdb";
    std::filesystem::path planilha = dir / "linhas.xlsx";
    testsupport::RecordingDisplay display;
    principal::ResumoExecucao resumo;
    principal::RelatorioExecucao relatorio;
};

// What a row adds to a run's requests: the requests of a run of many rows less those of a run of
// fewer, over the rows it has more. The connection, the transaction and the commit cost the same
// in both. Before the rows' inserts waited in batches, a row cost a request.
TEST_F(PedidosPorLinha, TheCachedInsertRoutinesSendTheirRowsInBatches) {
    const struct Caso {
        std::string rotina;
        Celulas (*celulas)(int);
        int menos, mais;  // rows of the two runs
        std::string tabela;
        double porLinha;  // at most, a row
    } casos[] = {{"IndicedeCorrecao", indices, 1000, 3000, "GR_INDICEDESDO", 0.02},
                 // At most 248 rows, whose inserts carry more values: fewer of them fit in a block.
                 {"Email", contatos, 8, 248, "CADCONTATOS", 0.05}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.rotina);
        std::uint64_t contados[2] = {};
        for (const int k : {0, 1}) {
            const int linhas = k == 0 ? caso.menos : caso.mais;
            contados[k] = pedidos(caso.rotina, caso.celulas(linhas));
            EXPECT_EQ(coluna("select cast(count(*) as varchar(10)) V from " + caso.tabela),
                      std::vector<std::string>{std::to_string(linhas)});
            EXPECT_EQ(resumo.linhasAplicadas, static_cast<std::uint64_t>(linhas));
            sql("delete from " + caso.tabela);
        }
        const double porLinha =
            (static_cast<double>(contados[1]) - static_cast<double>(contados[0])) / (caso.mais - caso.menos);
        std::cout << caso.rotina << ": " << contados[0] << " requests for " << caso.menos << " rows, "
                  << contados[1] << " for " << caso.mais << ": " << porLinha << " a row\n";
        EXPECT_LE(porLinha, caso.porLinha);
        // The whole run: connecting, starting, committing and a few requests more.
        EXPECT_LE(contados[1], 60u);
    }
}

// Over the network too, months the table already holds in the middle of the batches are each
// listed once, in the order of their rows, and the months around them are written; so in a dry run,
// which writes nothing.
TEST_F(PedidosPorLinha, AMonthRefusedInTheMiddleOfABatchIsListedAndTheMonthsAroundItWritten) {
    const std::vector<int> recusadas{101, 102, 300};
    for (const int linha : recusadas) {
        const int i = linha - 2;
        sql("insert into GR_INDICEDESDO (COD_EMP_IDO, COD_IND_IDO, DATA_IDO, VRINDICE_IDO) values (1, 1, '" +
            std::to_string(2001 + i / 12) + "-" + std::to_string(i % 12 + 1) + "-01', 0)");
    }
    const auto total = [&] { return coluna("select cast(count(*) as varchar(10)) V from GR_INDICEDESDO"); };
    for (const bool simulacao : {true, false}) {
        SCOPED_TRACE(simulacao ? "dry run" : "run");
        const std::uint64_t requests = pedidos("IndicedeCorrecao", indices(480), simulacao);
        std::cout << (simulacao ? "dry run: " : "run: ") << requests << " requests\n";
        EXPECT_EQ(total(), std::vector<std::string>{simulacao ? "3" : "480"});
        const auto itens = display.items();
        ASSERT_EQ(itens.size(), recusadas.size());
        for (std::size_t k = 0; k < recusadas.size(); ++k) {
            EXPECT_EQ(itens[k].rfind(
                          "Linha " + std::to_string(recusadas[k]) + ": GR_INDICEDESDO recusou a linha: ", 0),
                      0u)
                << itens[k];
            EXPECT_NE(itens[k].find("PK_GR_INDICEDESDO"), std::string::npos) << itens[k];
        }
        EXPECT_EQ(resumo.linhasListadas, 3u);
        EXPECT_EQ(resumo.linhasAplicadas, 477u);
        EXPECT_EQ(resumo.linhasComErro, 0u);
        std::vector<int> listadas;
        for (const auto& registro : relatorio.registros)
            if (registro.situacao == principal::Situacao::Listada) listadas.push_back(registro.numero);
        EXPECT_EQ(listadas, recusadas);
    }
    // The values the workbook gave, next to the three months that were there.
    EXPECT_EQ(coluna("select cast(sum(VRINDICE_IDO) as integer) V from GR_INDICEDESDO"),
              std::vector<std::string>{std::to_string(480 * 481 / 2 - 100 - 101 - 299)});
}

// A batch the database refuses is taken apart row by row, a few requests a row: where it refuses
// many rows (a workbook whose months the table holds already, all of them or one in fifty), the
// inserts go at once for a while after such a batch, and a run costs about a request a row, as when
// each insert ran at once.
TEST_F(PedidosPorLinha, RowsTheDatabaseRefusesCostAboutARequestEach) {
    constexpr int kLinhas = 2000;
    for (const int cadaQuantas : {1, 50}) {
        SCOPED_TRACE(cadaQuantas);
        sql("delete from GR_INDICEDESDO");
        std::vector<std::string> meses;
        for (int i = 0; i < kLinhas; i += cadaQuantas)
            meses.push_back(
                "insert into GR_INDICEDESDO (COD_EMP_IDO, COD_IND_IDO, DATA_IDO, VRINDICE_IDO) values (1, 1, "
                "'" +
                std::to_string(2001 + i / 12) + "-" + std::to_string(i % 12 + 1) + "-01', 0)");
        sqls(meses);
        const int recusadas = static_cast<int>(meses.size());
        const std::uint64_t requests = pedidos("IndicedeCorrecao", indices(kLinhas));
        std::cout << recusadas << " of " << kLinhas << " rows refused: " << requests << " requests\n";
        EXPECT_EQ(display.items().size(), static_cast<std::size_t>(recusadas));
        EXPECT_EQ(resumo.linhasAplicadas, static_cast<std::uint64_t>(kLinhas - recusadas));
        EXPECT_EQ(coluna("select cast(count(*) as varchar(10)) V from GR_INDICEDESDO"),
                  std::vector<std::string>{std::to_string(kLinhas)});
        EXPECT_LE(requests, 1.25 * kLinhas + 40);
    }
}

}  // namespace
