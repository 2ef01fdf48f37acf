#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

using testsupport::WorkbookBuilder;

namespace {

class Cnae : public testsupport::FormFixture {
  protected:
    std::vector<std::string> codigos() {
        return coluna(
            "select COD_EMP_CNA || '|' || COD_CNA || '|' || DESCRICAO_CNA || '|' || TITULO_CNA V from "
            "LI_CNAE "
            "order by COD_CNA");
    }
    // The database refuses one code at its insert, a failure no cell of the workbook shows.
    void recusaOCodigo(const std::string& codigo) {
        sql("alter table LI_CNAE add constraint CK_TESTE_RECUSA check (COD_CNA <> '" + codigo + "')");
    }
};

TEST_F(Cnae, EmptiesTheTableAndInsertsEachCodeOnceWithTheDescriptionOfItsFirstRow) {
    sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, '0111301', "
        "'Antiga', "
        "'N')");
    sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, '9900000', 'Sai', "
        "'N')");
    const auto path = dir / "cnae.xlsx";
    WorkbookBuilder()
        .text("F1", "0000-0/00")  // row 1 is never read
        .text("G1", "Cabeçalho")
        .text("F2", "Subclasse")  // the heading row
        .text("G2", "Denominação")
        .text("F3", " 0111-3/01 ")
        .text("G3", " Cultivo d'arroz ")
        .text("F4", "0111-3/01")  // the same code again: nothing changes
        .text("G4", "Outra descrição")
        .text("G5", "sem código")  // empty F: skipped, the walk goes on
        .text("F6", "Subclasses")  // not the heading: no digits, the empty code
        .text("G6", "Seção de títulos")
        .text("F7", "SEÇÃO A")  // the empty code again: found, skipped
        .text("G7", "Agricultura")
        .text("F8", "subclasse")
        .text("F29999", "9609-2/99")  // the last row read
        .text("G29999", "Outras atividades")
        .text("F30000", "8888-8/88")  // never read
        .text("G30000", "Fora")
        .save(path);

    const auto resumo = executa("cnae", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(codigos(), (std::vector<std::string>{"1||Seção de títulos|N", "1|0111301|Cultivo d'arroz|N",
                                                   "1|9609299|Outras atividades|N"}));
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 3"});  // rows that inserted a code
    EXPECT_EQ(resumo.linhasAplicadas, 3u);
    EXPECT_EQ(resumo.linhasLidas, 29998u);
    EXPECT_EQ(form.Label1.Caption(), "29999");
    EXPECT_TRUE(display.items().empty());
}

TEST_F(Cnae, AWorkbookWithoutCodesStillEmptiesTheTable) {
    sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, '0111301', 'x', "
        "'N')");
    const auto path = dir / "vazia.xlsx";
    testsupport::writeWorkbook(path, {{"F1", "Subclasse"}});

    const auto resumo = executa("cnae", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_TRUE(codigos().empty());
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 0"});
}

// The table is emptied and committed before the rows: a row that fails keeps the rows before it,
// and the old codes do not come back.
TEST_F(Cnae, TheEmptyingAndTheRowsBeforeAFailureStay) {
    sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, '0111301', 'x', "
        "'N')");
    recusaOCodigo("0113000");
    const auto path = dir / "falha.xlsx";
    testsupport::writeWorkbook(path, {{"F2", "0112-1/01"},
                                      {"G2", "Cultivo de algodão"},
                                      {"F3", "0113-0/00"},  // refused by the database
                                      {"G3", "Cultivo de cana"},
                                      {"F4", "0114-8/00"},
                                      {"G4", "Cultivo de fumo"}});

    const auto resumo = executa("cnae", path.string());
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(codigos(), std::vector<std::string>{"1|0112101|Cultivo de algodão|N"});
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_EQ(display.errors()[0].rfind("cnae: Linha 3: ", 0), 0u) << display.errors()[0];
    EXPECT_TRUE(display.messages().empty());
    // Rows go to the database many at a time; the row that failed is still the one named, the
    // row after it is not written, and a new run resumes at the failed row.
    EXPECT_EQ(resumo.ultimaConfirmada, 2);
    EXPECT_EQ(resumo.retomada.continuaDe, 3);
    EXPECT_EQ(resumo.linhasAplicadas, 1u);
    // The emptying before the rows has a record of its own, with the row it deleted.
    const auto& registros = form.UltimoRelatorio().registros;
    ASSERT_FALSE(registros.empty());
    EXPECT_TRUE(registros[0].antesDasLinhas);
    EXPECT_EQ(registros[0].situacao, principal::Situacao::Aplicada);
    EXPECT_EQ(registros[0].linhasAlteradas, 1u);
    std::vector<std::pair<int, principal::Situacao>> situacoes;
    for (const auto& registro : registros)
        if (registro.daPlanilha && registro.numero <= 4)
            situacoes.emplace_back(registro.numero, registro.situacao);
    EXPECT_EQ(situacoes,
              (std::vector<std::pair<int, principal::Situacao>>{{2, principal::Situacao::Aplicada},
                                                                {3, principal::Situacao::Falhou},
                                                                {4, principal::Situacao::NaoAlcancada}}));
    EXPECT_EQ(registros[1].linhasAlteradas, 1u);

    // A dry run meets the same error at the same row, though it surfaces with a later row's batch:
    // it undoes that row alone, goes on past it, and writes nothing.
    sql("delete from LI_CNAE");
    const auto simulacao = executa("cnae", path.string(), true);
    EXPECT_TRUE(simulacao.concluida) << simulacao.erro;
    EXPECT_EQ(simulacao.linhasComErro, 1u);
    EXPECT_EQ(simulacao.linhasAplicadas, 2u);
    EXPECT_EQ(display.errors().size(), 1u);
    std::vector<std::pair<int, std::string>> seca;
    for (const auto& registro : form.UltimoRelatorio().registros)
        if (registro.daPlanilha && registro.numero <= 4)
            seca.emplace_back(registro.numero, std::string(principal::nomeSituacao(registro.situacao)) +
                                                   ": " + registro.mensagem.substr(0, 60));
    ASSERT_EQ(seca.size(), 3u);
    EXPECT_EQ(seca[0], (std::pair<int, std::string>{2, "seria aplicada: "}));
    EXPECT_EQ(seca[1].second.rfind("falhou: cnae: Linha 3: ", 0), 0u) << seca[1].second;
    EXPECT_EQ(seca[2].second, "seria aplicada: seria aplicada; a execução real pararia na linha 3");
    EXPECT_TRUE(codigos().empty());
}

// A row that fails claims the rows it changed, none of the rows before it: the report's column of
// changed rows adds up to what the table holds.
TEST_F(Cnae, ARowThatFailsCountsNoRowsOfTheRowsBeforeIt) {
    std::vector<std::pair<std::string, std::string>> celulas;
    for (int linha = 2; linha <= 11; ++linha) {
        celulas.emplace_back("F" + std::to_string(linha), fmt::format("01{:02}-1/01", linha));
        celulas.emplace_back("G" + std::to_string(linha), "Código da linha " + std::to_string(linha));
    }
    celulas.emplace_back("F12", "0199-1/01");  // refused by the database
    celulas.emplace_back("G12", "Código da linha 12");
    recusaOCodigo("0199101");
    const auto path = dir / "doze.xlsx";
    testsupport::writeWorkbook(path, celulas);

    const auto resumo = executa("cnae", path.string());
    ASSERT_FALSE(resumo.concluida);
    EXPECT_EQ(codigos().size(), 10u);
    std::uint64_t alteradasPelasLinhas = 0;
    for (const auto& registro : form.UltimoRelatorio().registros) {
        if (!registro.daPlanilha) continue;
        alteradasPelasLinhas += registro.linhasAlteradas;
        if (registro.numero == 12) {
            EXPECT_EQ(registro.situacao, principal::Situacao::Falhou);
            EXPECT_EQ(registro.linhasAlteradas, 0u);
        }
    }
    EXPECT_EQ(alteradasPelasLinhas, 10u);
    EXPECT_EQ(resumo.retomada.continuaDe, 12);
    // The table was emptied before the rows and that stays: the stop says so instead of "no row".
    EXPECT_EQ(resumo.antesDasLinhas.situacao, principal::Situacao::Aplicada);
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_EQ(display.errors()[0].rfind("cnae: Linha 12: ", 0), 0u) << display.errors()[0];
}

// A stop at the first row still tells what was written before the rows.
TEST_F(Cnae, AStopAtTheFirstRowSaysTheTableWasEmptied) {
    for (const char* codigo : {"0111301", "0111302"})
        sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, ?, 'x', 'N')",
            {std::string(codigo)});
    const auto path = dir / "primeira.xlsx";
    recusaOCodigo("0112101");
    testsupport::writeWorkbook(path, {{"F2", "0112-1/01"}, {"G2", "Cultivo de algodão"}});
    const auto resumo = executa("cnae", path.string());
    ASSERT_FALSE(resumo.concluida);
    EXPECT_TRUE(codigos().empty());
    EXPECT_EQ(resumo.antesDasLinhas.linhasAlteradas, 2u);
    EXPECT_EQ(resumo.retomada.ultimaGravada, 0);
    EXPECT_EQ(resumo.retomada.continuaDe, 2);  // the emptying is not done again
}

// A workbook with a cell the routine cannot write empties nothing: every cell of the rows to walk
// is converted first, and each that fails is named, whatever row it is on. A row skipped for its
// empty F is not converted.
TEST_F(Cnae, AWorkbookWithACellThatCannotBeWrittenEmptiesNothingAndNamesEveryCell) {
    for (const char* codigo : {"0111301", "0111302", "0111303"})
        sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, ?, 'x', 'N')",
            {std::string(codigo)});
    const auto antes = codigos();
    const auto path = dir / "emoji.xlsx";
    testsupport::writeWorkbook(path, {{"F2", "0112-1/01"},
                                      {"G2", "Cultivo de algodão"},
                                      {"F3", "0113-0/00"},
                                      {"G3", std::string(401, 'x')},          // longer than DESCRICAO_CNA
                                      {"G4", "sem código \xF0\x9F\x98\x80"},  // skipped: F is empty
                                      {"F5", std::string(21, '1')},  // 21 digits: longer than COD_CNA
                                      {"F6", "0114-8/00"},
                                      {"G6", "Cultivo de cana"},
                                      {"F7", "0115-6/00"},
                                      {"G7", "Cultivo de fumo \xF0\x9F\x98\x80"}});

    for (const bool simulacao : {false, true}) {
        SCOPED_TRACE(simulacao ? "dry run" : "run");
        display.events.clear();
        const auto resumo = executa("cnae", path.string(), simulacao);
        EXPECT_FALSE(resumo.concluida);
        EXPECT_EQ(codigos(), antes);
        ASSERT_EQ(display.errors().size(), 1u);
        const std::string erro = display.errors()[0];
        EXPECT_EQ(erro.rfind("cnae: antes das linhas: a planilha não foi carregada e nada foi apagado: 3 "
                             "células",
                             0),
                  0u)
            << erro;
        EXPECT_NE(erro.find("Linha 7, célula G7 (\"Cultivo de fumo \xF0\x9F\x98\x80\"): o caractere "
                            "\"\xF0\x9F\x98\x80\" (U+1F600) não existe no conjunto de caracteres do banco "
                            "(WIN1252)"),
                  std::string::npos)
            << erro;
        EXPECT_NE(erro.find("Linha 3, célula G3 (\"" + std::string(40, 'x') +
                            "…\"): o valor tem 401 caracteres e LI_CNAE.DESCRICAO_CNA comporta 400"),
                  std::string::npos)
            << erro;
        EXPECT_NE(erro.find("Linha 5, célula F5 (\"" + std::string(21, '1') +
                            "\"): o valor tem 21 caracteres e LI_CNAE.COD_CNA comporta 20"),
                  std::string::npos)
            << erro;
        EXPECT_EQ(erro.find("G4"), std::string::npos) << erro;
        EXPECT_EQ(resumo.linhasAplicadas, 0u);
        EXPECT_EQ(resumo.retomada.ultimaGravada, 0);
        EXPECT_TRUE(display.messages().empty());
    }

    // Mended, the same workbook loads from its first row.
    testsupport::writeWorkbook(path, {{"F7", "0115-6/00"}, {"G7", "Cultivo de fumo"}});
    display.events.clear();
    const auto resumo = executa("cnae", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(codigos(), std::vector<std::string>{"1|0115600|Cultivo de fumo|N"});
}

}  // namespace
