// A cell converted as its routine's column declares: the conversions of Celula, the text the
// routine writes, the database's character set and the length of the column it goes to; a row
// whose key is empty is skipped; every failing cell of the rows to walk is listed.

#include <gtest/gtest.h>

#include "funcoes/UnitFuncoes.h"
#include "planilha/Planilha.h"
#include "principal/ConfereAPlanilha.h"
#include "principal/TFPrincipal.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using principal::ColunaLida;
using principal::Conversao;

std::string cincoDigitos(const std::string& texto, const funcoes::RegionalSettings&) {
    return funcoes::ZerosAEsquerda(5, texto);
}

TEST(ConfereAPlanilha, ConvertsEachCellAsItsColumnDeclares) {
    const principal::TamanhosDasColunas tamanhos{{"T.C", 4}};
    struct Caso {
        ColunaLida coluna;
        std::string texto;
        std::string valor;   // expected when it converts
        std::string motivo;  // a piece of the reason when it does not
    };
    const Caso casos[] = {
        {{.coluna = "A", .uso = "texto"}, "  abc ", "abc", ""},
        {{.coluna = "A", .uso = "código", .valor = &cincoDigitos}, "12", "00012", ""},
        {{.coluna = "A", .uso = "texto"},
         "ab\xF0\x9F\x98\x80",
         "",
         "\"\xF0\x9F\x98\x80\" (U+1F600) não existe"},
        // Characters, not bytes, against the column's length.
        {{.coluna = "A", .uso = "texto", .gravadaEm = "T.C"}, "ação", "ação", ""},
        {{.coluna = "A", .uso = "texto", .gravadaEm = "T.C"},
         "ações",
         "",
         "o valor tem 5 caracteres e T.C comporta 4"},
        // A column whose length is unknown is not checked for it.
        {{.coluna = "A", .uso = "texto", .gravadaEm = "T.D"}, "ações", "ações", ""},
        {{.coluna = "A", .uso = "n", .conversao = Conversao::Inteiro}, " 12 ", "12", ""},
        {{.coluna = "A", .uso = "n", .conversao = Conversao::Inteiro},
         "1,5",
         "",
         "is not a valid integer value"},
        {{.coluna = "A", .uso = "q", .conversao = Conversao::Quantia}, "10.5", "10,5", ""},
        {{.coluna = "A", .uso = "q", .conversao = Conversao::Quantia}, "", "", "is not a valid"},
        {{.coluna = "A", .uso = "q", .conversao = Conversao::Quantia}, "abc", "", "is not a valid"},
        {{.coluna = "A", .uso = "d", .conversao = Conversao::Decimal}, "1,25", "1,25", ""},
        {{.coluna = "A", .uso = "d", .conversao = Conversao::Data}, "31/12/2024", "31/12/2024", ""},
        {{.coluna = "A", .uso = "d", .conversao = Conversao::Data}, "31/02/2024", "", "is not a valid date"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.texto);
        const auto celula = principal::converte(caso.coluna, 7, caso.texto, funcoes::brasil(), tamanhos);
        EXPECT_EQ(celula.endereco, "A7");
        EXPECT_EQ(celula.texto, caso.texto);
        if (caso.motivo.empty()) {
            EXPECT_EQ(celula.motivo, "");
            EXPECT_EQ(celula.valor, caso.valor);
        } else {
            EXPECT_NE(celula.motivo.find(caso.motivo), std::string::npos) << celula.motivo;
        }
    }
}

// Rows 2 to 6 of a routine whose key is B: a row with an empty B is skipped whole; the failing cells
// come row by row, up to the last row asked for.
TEST(ConfereAPlanilha, ListsEveryFailingCellOfTheRowsToWalkAndSkipsRowsWithoutKey) {
    const principal::Rotina rotina{
        .nome = "TesteConfere",
        .linhas = {2, 6},
        .comPlanilha = [](principal::TFPrincipal&, const std::string&) {},
        .colunas = {{.coluna = "B", .uso = "chave", .conversao = Conversao::Inteiro, .chave = true},
                    {.coluna = "D", .uso = "quantia", .conversao = Conversao::Quantia}},
    };
    testsupport::TempDir dir;
    const auto caminho = dir / "confere.xlsx";
    testsupport::writeWorkbook(caminho, {{"B2", "1"},
                                         {"D2", "x"},  // fails
                                         {"B3", " "},
                                         {"D3", "x"},  // skipped: B is empty
                                         {"B4", "y"},  // fails, and so does D4
                                         {"B5", "5"},
                                         {"D5", "5,5"},
                                         {"B6", "6"},
                                         {"D6", "z"},    // beyond the rows asked for below
                                         {"B7", "q"}});  // beyond the routine's rows
    const auto planilha = planilha::Planilha::open(caminho, principal::recorteDaPlanilha(rotina));

    const auto linha3 = principal::converteLinha(rotina, planilha, 3, funcoes::brasil(), {});
    EXPECT_TRUE(linha3.ignorada);
    ASSERT_EQ(linha3.celulas.size(), 1u);
    EXPECT_EQ(linha3.celulas[0].endereco, "B3");
    EXPECT_EQ(linha3.celulas[0].motivo, "");
    const auto linha5 = principal::converteLinha(rotina, planilha, 5, funcoes::brasil(), {});
    EXPECT_FALSE(linha5.ignorada);
    ASSERT_EQ(linha5.celulas.size(), 2u);
    EXPECT_EQ(linha5.celulas[1].valor, "5,5");

    std::vector<std::string> recusadas;
    for (const auto& celula : principal::celulasRecusadas(rotina, planilha, {2, 5}, funcoes::brasil(), {}))
        recusadas.push_back(celula.endereco);
    EXPECT_EQ(recusadas, (std::vector<std::string>{"D2", "B4", "D4"}));
    EXPECT_EQ(principal::celulasRecusadas(rotina, planilha, rotina.linhas, funcoes::brasil(), {}).size(), 4u);

    const principal::PlanilhaRecusada recusa(
        principal::celulasRecusadas(rotina, planilha, {2, 2}, funcoes::brasil(), {}));
    EXPECT_EQ(std::string(recusa.what()),
              "a planilha não foi carregada e nada foi apagado: 1 célula que a rotina não pode converter ou "
              "gravar:\n  Linha 2, célula D2 (\"x\"): 'x' is not a valid floating point value");
}

// Every column a routine declares it writes to is a column of the database, whose length is known.
class TamanhosDasColunas : public testsupport::FormFixture {};

TEST_F(TamanhosDasColunas, EveryDeclaredColumnIsInTheDatabase) {
    int declaradas = 0;
    for (const auto& rotina : principal::catalogo()) {
        SCOPED_TRACE(std::string(rotina.nome));
        const auto tamanhos = principal::leTamanhos(form.QVerifica, rotina);
        for (const auto& coluna : rotina.colunas) {
            if (coluna.gravadaEm.empty()) continue;
            ++declaradas;
            EXPECT_TRUE(tamanhos.count(coluna.gravadaEm)) << coluna.gravadaEm;
        }
    }
    EXPECT_GE(declaradas, 4);
    EXPECT_EQ(principal::leTamanhos(form.QVerifica, *principal::encontraRotina("cnae")),
              (principal::TamanhosDasColunas{{"LI_CNAE.COD_CNA", 20}, {"LI_CNAE.DESCRICAO_CNA", 400}}));
}

}  // namespace
