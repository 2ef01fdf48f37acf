// Every routine does what its declaration says, so that `conversor describe`, the form and the cut
// of the workbook can trust it. Each routine runs (a dry run of its first three rows) on a workbook
// whose rows fill every column from A to AD with values any routine can read, against a database
// where each of its rows goes as far as a row can: a property with one built area and a land area
// for every key width, an asset for the plate, a client for the registration, two taxpayers. Then:
// - the columns it read are exactly the columns it declares;
// - every statement it ran is among its declared statements (from which the tables it writes are
//   taken);
// - it runs statements before its first row exactly when it declares steps before its rows.

#include <gtest/gtest.h>

#include "banco/Benchmark.h"

#include <set>
#include <string>
#include <vector>

#include "planilha/Planilha.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using principal::Rotina;

constexpr std::uint32_t kUltimaColuna = 30;  // AD: past the last column any routine declares

// Cells some routines need other than "1" in every row, so that their rows reach every column.
struct Ajuste {
    const char* rotina;
    std::vector<std::pair<std::string, std::string>> colunas;  // column, text
};
const Ajuste kAjustes[] = {
    // A year of four digits and a month: the row reaches its value in C.
    {"IndicedeCorrecao", {{"A", "2015"}, {"B", "JAN"}}},
    // Two taxpayers that exist: the row runs every statement of the merge.
    {"UnificaCadastroDuplicados", {{"B", "2"}}},
};

// A statement text with each list of markers written as one marker: "in (?, ?, ?)" is "in (?)", so
// that a statement built for any number of values matches its declaration.
std::string semListas(std::string texto) {
    for (std::size_t i = texto.find("?, ?"); i != std::string::npos; i = texto.find("?, ?", i))
        texto.erase(i, 3);
    return texto;
}

std::string letras(std::uint32_t coluna) {
    const std::string endereco = planilha::formatAddress({1, coluna});
    return endereco.substr(0, endereco.size() - 1);
}

class Declaracoes : public testsupport::FormFixture {
  protected:
    void SetUp() override {
        // Property "1" as every key width writes it, each with one built area and a land area; the
        // nine-character one also holds registration "1".
        std::int64_t area = 1;
        for (const char* codigo :
             {"000001", "00000001", "000000001", "00000000001", "0000000000001", "0000.0000.001"}) {
            sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, MATRIC_IPT, TOTAREAS_EDIF_IPT) values (1, ?, "
                "?, 100)",
                {std::string(codigo), std::string(codigo) == "000000001" ? banco::Param(std::string("1"))
                                                                         : banco::Param(banco::Null{})});
            for (const char* tipo : {"E", "T"})
                sql("insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE, "
                    "MEDIDA_ARE, "
                    "AUTAREAE_ARE) values (?, 1, ?, ?, '00001', 80, 80)",
                    {area++, std::string(tipo), std::string(codigo)});
        }
        sql("insert into PT_CADPAT (EMPRESA_PAT, CODIGO_PAT, CHAPA_PAT, CODIGO_CPL_PAT, CODIGO_SET_PAT) "
            "values (1, 1, "
            "'000001', '1', '1')");
        sql("insert into CLIENTES (CODCLI, CADASTRO) values (1, '1')");
        for (const char* codigo : {"000000001", "000000002"})
            sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT) values (1, ?, '123')",
                {std::string(codigo)});
        form.Conexao.installExecutor(std::make_unique<banco::TracingExecutor>(
            form.Conexao.units(), [this](const std::string& texto, const std::vector<banco::Param>&, bool) {
                executadas.insert(texto);
                if (display.repaints["Label1"] == repinturasNoInicio) antesDaPrimeiraLinha.insert(texto);
            }));
    }

    // The workbook of a routine: its first three rows filled from A to AD.
    std::string planilha(const Rotina& rotina) {
        std::vector<std::pair<std::string, std::string>> celulas;
        for (int r = rotina.linhas.primeira; r <= rotina.linhas.primeira + 2; ++r) {
            for (std::uint32_t c = 1; c <= kUltimaColuna; ++c) {
                std::string texto = "1";
                for (const Ajuste& ajuste : kAjustes)
                    if (rotina.nome == ajuste.rotina)
                        for (const auto& [coluna, valor] : ajuste.colunas)
                            if (coluna == letras(c)) texto = valor;
                celulas.emplace_back(letras(c) + std::to_string(r), texto);
            }
        }
        const auto caminho = dir / (std::string(rotina.nome) + ".xlsx");
        testsupport::writeWorkbook(caminho, celulas);
        return caminho.string();
    }

    principal::ResumoExecucao executa(const Rotina& rotina) {
        executadas.clear();
        antesDaPrimeiraLinha.clear();
        repinturasNoInicio = display.repaints["Label1"];
        principal::OpcoesExecucao opcoes;
        opcoes.simulacao = true;
        if (!rotina.lePlanilha()) return form.Executa(rotina, {}, opcoes);
        opcoes.ateLinha = rotina.linhas.primeira + 2;
        return form.Executa(rotina, planilha(rotina), opcoes);
    }

    std::set<std::string> executadas;
    std::set<std::string> antesDaPrimeiraLinha;
    int repinturasNoInicio = 0;
};

TEST_F(Declaracoes, EachRoutineReadsExactlyItsColumnsAndRunsOnlyItsStatements) {
    int verificadas = 0;
    for (const Rotina& rotina : principal::catalogo()) {
        if (!rotina.disponivel() || rotina.nome.rfind("Teste", 0) == 0) continue;
        SCOPED_TRACE(std::string(rotina.nome));
        ++verificadas;
        const auto resumo = executa(rotina);
        EXPECT_TRUE(resumo.concluida) << resumo.erro;

        if (rotina.lePlanilha()) {
            std::set<std::string> lidas;
            for (const auto& registro : form.UltimoRelatorio().registros)
                for (const auto& [endereco, texto] : registro.celulas) {
                    const std::string semLinha = endereco.substr(0, endereco.find_first_of("0123456789"));
                    lidas.insert(semLinha);
                }
            std::set<std::string> declaradas;
            for (const auto& coluna : rotina.colunas) declaradas.insert(coluna.coluna);
            EXPECT_EQ(lidas, declaradas);
            std::size_t linhas = 0;
            for (const auto& registro : form.UltimoRelatorio().registros)
                linhas += registro.daPlanilha ? 1 : 0;
            EXPECT_EQ(linhas, 3u);
        }

        std::set<std::string> declaradas;
        for (const std::string& texto : rotina.instrucoes()) declaradas.insert(semListas(texto));
        EXPECT_FALSE(executadas.empty());
        for (const std::string& texto : executadas)
            EXPECT_TRUE(declaradas.count(semListas(texto))) << "not declared: " << texto;

        // A walk of the rows of a table starts with its select: only workbook rows are looked at.
        if (rotina.lePlanilha()) {
            EXPECT_EQ(antesDaPrimeiraLinha.empty(), rotina.antesDasLinhas.empty())
                << (antesDaPrimeiraLinha.empty() ? std::string("nothing ran before the rows")
                                                 : *antesDaPrimeiraLinha.begin());
        }
    }
    EXPECT_EQ(verificadas, 31);
}

// The check above fails for a routine that reads a column it does not declare: the cut of its
// workbook leaves the column out, and the read stops the run naming the cell.
TEST_F(Declaracoes, AColumnReadButNotDeclaredStopsTheRunNamingItsCell) {
    const Rotina rotina{
        .nome = "TesteColunaNaoDeclarada",
        .subsistema = principal::Subsistema::Referencias,
        .linhas = {2, 4},
        .comPlanilha =
            [](principal::TFPrincipal& f, const std::string& nomearq) {
                const auto planilha = f.AbrePlanilha(nomearq);
                f.PercorrePlanilha(planilha, [](principal::LinhaPlanilha& linha) {
                    (void)linha.celula("A");
                    (void)linha.celula("C");
                    return principal::Desfecho::Ignorada;
                });
            },
        .instrucoes = [] { return std::vector<std::string>{}; },
        .colunas = {{"A", "código"}},
    };
    const auto resumo = executa(rotina);
    EXPECT_FALSE(resumo.concluida);
    EXPECT_NE(resumo.erro.find("célula C2: fora das linhas e colunas lidas da planilha"), std::string::npos)
        << resumo.erro;
}

}  // namespace
