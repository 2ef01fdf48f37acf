/*
 * Runs the IndicedeCorrecao routine on small workbooks and checks the rows it leaves in
 * GR_INDICEDESDO, the items it shows and the records of its report. Column A gives a year that
 * stays in force for later rows, B a month abbreviation and C the value, and together they make
 * one insert dated the first of that month. The tests write a workbook, run the routine through
 * the fixture, then read the table back in date order. Two outcomes are kept apart: a month the
 * database refuses is listed and the run goes on, while a bad cell or a stop request undoes the
 * whole run.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

// Reads the table back as text, one string per row, so that a test compares the whole content with
// a single expected list.
class IndicedeCorrecao : public testsupport::FormFixture {
  protected:
    // Company, index, date, value.
    std::vector<std::string> indices() {
        // Ordering by date, not by insertion, fixes the order of the expected lists: a NOV read
        // after a DEZ of the same year still comes first. The cast to varchar shows the value with
        // the four decimals of the column, so 2 reads "2.0000".
        return coluna(
            "select COD_EMP_IDO || '|' || COD_IND_IDO || '|' || cast(DATA_IDO as varchar(10)) || '|' || "
            "cast(VRINDICE_IDO as varchar(30)) V from GR_INDICEDESDO order by DATA_IDO");
    }
    // The file name is fixed, so a second call in one test replaces the earlier workbook; a path
    // kept from before then leads to the new cells.
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "indice.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
};

TEST_F(IndicedeCorrecao, CarriesTheYearAcrossRowsAndMapsTheMonthAbbreviations) {
    const auto resumo = executa("IndicedeCorrecao", planilha({
                                                        {"A2", "2015"},
                                                        {"B2", "JAN"},
                                                        {"C2", "1,5"},
                                                        {"B3", " FEV "},  // the year carries over
                                                        {"C3", "1.5"},
                                                        {"B4", "MAR"},
                                                        {"C4", "0,12345"},  // a tie: to the even digit
                                                        {"A5", "2016"},     // only sets the year
                                                        {"B6", "jan"},      // not in the table: skipped
                                                        {"C6", "9"},
                                                        {"B7", "DEZ."},
                                                        {"C7", "9"},
                                                        {"B8", "DEZ"},
                                                        {"C8", "2"},
                                                        {"B9999", "NOV"},  // the last row read
                                                        {"C9999", "3"},
                                                        {"B10000", "OUT"},  // never read
                                                        {"C10000", "4"},
                                                    }));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // Comma and point both work as the decimal mark: "1,5" and "1.5" give 1.5000. Rows 8 and 9999
    // take 2016 from A5, although row 5 itself writes nothing, and " FEV " matches once its spaces
    // are gone, while "jan" and "DEZ." match no month.
    EXPECT_EQ(indices(), (std::vector<std::string>{"1|1|2015-01-01|1.5000", "1|1|2015-02-01|1.5000",
                                                   "1|1|2015-03-01|0.1234", "1|1|2016-11-01|3.0000",
                                                   "1|1|2016-12-01|2.0000"}));
    EXPECT_TRUE(display.messages().empty());  // no closing message
    EXPECT_TRUE(display.items().empty());
    EXPECT_EQ(resumo.linhasAplicadas, 5u);  // what the command line's summary reports
    EXPECT_FALSE(form.Conexao.inTransaction());
    // The run must also leave its destination dataset closed, not just its transaction ended.
    EXPECT_FALSE(form.cdsDestino.active());
}

// A month the table already holds is refused by its key: the row is listed with the database's
// message and the others are written.
TEST_F(IndicedeCorrecao, AMonthTheDatabaseRefusesIsListedAndTheRunGoesOn) {
    // The stored 9 differs from the 2 the workbook gives for February, so the value read back
    // shows whether the refused row changed the existing one.
    sql("insert into GR_INDICEDESDO (COD_EMP_IDO, COD_IND_IDO, DATA_IDO, VRINDICE_IDO) values (1, 1, "
        "'2015-02-01', 9)");
    const auto path = planilha(
        {{"A2", "2015"}, {"B2", "JAN"}, {"C2", "1"}, {"B3", "FEV"}, {"C3", "2"}, {"B4", "MAR"}, {"C4", "3"}});

    auto resumo = executa("IndicedeCorrecao", path);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(indices(), (std::vector<std::string>{"1|1|2015-01-01|1.0000", "1|1|2015-02-01|9.0000",
                                                   "1|1|2015-03-01|3.0000"}));
    ASSERT_EQ(display.items().size(), 1u);
    // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
    // the item starts with this text; what follows is the database's own message.
    EXPECT_EQ(display.items()[0].rfind("Linha 3: GR_INDICEDESDO recusou a linha: ", 0), 0u)
        << display.items()[0];
    EXPECT_NE(display.items()[0].find("PK_GR_INDICEDESDO"), std::string::npos) << display.items()[0];
    EXPECT_EQ(display.items()[0].find('\n'), std::string::npos) << "one line per row";
    EXPECT_EQ(resumo.linhasAplicadas, 2u);
    EXPECT_EQ(resumo.linhasListadas, 1u);

    // A second run appends every month again: each is refused and listed once.
    display.events.clear();
    // The workbook is the same, but January and March are now held from the first run and February
    // from the setup, so rows 2 to 4 are all refused. The events are cleared first because the
    // display keeps those of the earlier run.
    resumo = executa("IndicedeCorrecao", path);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(indices().size(), 3u);
    ASSERT_EQ(display.items().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(display.items()[i].rfind("Linha " + std::to_string(i + 2) + ": ", 0), 0u)
            << display.items()[i];
    EXPECT_EQ(resumo.linhasAplicadas, 0u);
}

// Months the table already holds, in the middle of a batch of inserts (two adjacent ones among
// them) and at its end: each is listed with its row and the database's message, its record says
// so and keeps nothing of it, and every month around it is written with what it changed; a dry run
// lists the same rows and writes nothing.
TEST_F(IndicedeCorrecao, MonthsRefusedInTheMiddleOfABatchAreListedAndTheMonthsAroundThemWritten) {
    // Keep these in ascending order: the items and the listed records are matched with them by
    // position, and the run lists rows from top to bottom.
    const std::vector<int> recusadas{10, 11, 25, 41};
    const char* meses[] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                           "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
    std::vector<std::pair<std::string, std::string>> celulas;
    std::vector<std::string> esperados;
    for (int linha = 2; linha <= 41; ++linha) {
        // Row 2 is January 2015, and twelve rows make a year: row 14 gives month 0 of 2016, and
        // row 41 gives 39 % 12 = 3 and 39 / 12 = 3, April 2018.
        const int mes = (linha - 2) % 12, ano = 2015 + (linha - 2) / 12;
        const std::string n = std::to_string(linha);
        // Only January rows carry a year, so the other eleven depend on the routine keeping it,
        // even across refused rows.
        if (mes == 0) celulas.emplace_back("A" + n, std::to_string(ano));
        celulas.emplace_back("B" + n, meses[mes]);
        celulas.emplace_back("C" + n, n);
        const bool recusada = std::find(recusadas.begin(), recusadas.end(), linha) != recusadas.end();
        const std::string data = fmt::format("{}-{:02}-01", ano, mes + 1);
        if (recusada)
            sql("insert into GR_INDICEDESDO (COD_EMP_IDO, COD_IND_IDO, DATA_IDO, VRINDICE_IDO) values (1, 1, "
                "?, 9)",
                {data});
        // Rows advance month by month, so this list is already in the date order of indices(). Row
        // 10 is expected to keep the stored 9.0000, and row 12 to give its own number, 12.0000.
        esperados.push_back(fmt::format("1|1|{}|{}.0000", data, recusada ? 9 : linha));
    }
    const auto path = planilha(celulas);

    // The dry run has to come first: after a real run the table would hold all forty months, and
    // the dry run would see every row refused.
    for (const bool simulacao : {true, false}) {
        SCOPED_TRACE(simulacao ? "dry run" : "run");
        display.events.clear();
        const auto resumo = executa("IndicedeCorrecao", path, simulacao);
        ASSERT_TRUE(resumo.concluida) << resumo.erro;
        if (simulacao) {
            // Just the four months stored by the setup remain.
            EXPECT_EQ(indices().size(), recusadas.size());
        } else {
            EXPECT_EQ(indices(), esperados);
        }
        const auto itens = display.items();
        ASSERT_EQ(itens.size(), recusadas.size());
        for (std::size_t i = 0; i < recusadas.size(); ++i) {
            const std::string& item = itens[i];
            EXPECT_EQ(item.rfind(fmt::format("Linha {}: GR_INDICEDESDO recusou a linha: ", recusadas[i]), 0),
                      0u)
                << item;
            EXPECT_NE(item.find("PK_GR_INDICEDESDO"), std::string::npos) << item;
            EXPECT_EQ(item.find('\n'), std::string::npos) << item;
        }
        EXPECT_EQ(resumo.linhasListadas, recusadas.size());
        // Rows 2 to 41 are forty, less the four refused: 36 applied, with one insert for each.
        EXPECT_EQ(resumo.linhasAplicadas, 40 - recusadas.size());
        EXPECT_EQ(resumo.linhasComErro, 0u);
        EXPECT_EQ(resumo.instrucoes, 40 - recusadas.size());  // a refused insert counts as not run

        std::size_t listadas = 0;
        for (const auto& registro : form.UltimoRelatorio().registros) {
            // Records outside the filled rows are passed over, since the expectations below hold
            // only for rows with a month.
            if (registro.numero < 2 || registro.numero > 41) continue;
            SCOPED_TRACE(registro.numero);
            if (std::find(recusadas.begin(), recusadas.end(), registro.numero) != recusadas.end()) {
                EXPECT_EQ(registro.situacao, principal::Situacao::Listada);
                ASSERT_LT(listadas, itens.size());
                // The record carries the same text as the item shown; the counter moves to the
                // next item with each refused record.
                EXPECT_EQ(registro.mensagem, itens[listadas++]);
                EXPECT_TRUE(registro.mostrou);
                EXPECT_EQ(registro.instrucoes, 0u);
                EXPECT_EQ(registro.linhasAlteradas, 0u);
                EXPECT_TRUE(registro.mudancas.empty());
            } else {
                EXPECT_EQ(registro.situacao,
                          simulacao ? principal::Situacao::SeriaAplicada : principal::Situacao::Aplicada);
                EXPECT_EQ(registro.mensagem, "");
                EXPECT_EQ(registro.instrucoes, 1u);
                EXPECT_EQ(registro.linhasAlteradas, 1u);
                ASSERT_EQ(registro.mudancas.size(), 1u);
                EXPECT_EQ(registro.mudancas[0].tabela, "GR_INDICEDESDO");
                EXPECT_EQ(registro.mudancas[0].operacao, banco::Operacao::Insercao);
            }
        }
        // Without this count, a report lacking the refused rows would pass the loop unnoticed.
        EXPECT_EQ(listadas, recusadas.size());
    }
}

// A run asked to stop after a month the database refused still lists that month, with its
// message, before it undoes the rest; a row's error does the same.
TEST_F(IndicedeCorrecao, ARunThatStopsStillListsTheMonthRefusedBeforeTheStop) {
    sql("insert into GR_INDICEDESDO (COD_EMP_IDO, COD_IND_IDO, DATA_IDO, VRINDICE_IDO) values (1, 1, "
        "'2015-02-01', 9)");
    for (const bool porErro : {false, true}) {
        SCOPED_TRACE(porErro ? "an error in row 6" : "a stop before row 6");
        display.events.clear();
        // Row 3 is refused in both passes. With porErro the text "x" in C6 cannot be read as a
        // value and ends the run at row 6; otherwise row 6 is valid and the stop request ends it.
        const auto path = planilha({{"A2", "2015"},
                                    {"B2", "JAN"},
                                    {"C2", "1"},
                                    {"B3", "FEV"},
                                    {"C3", "2"},
                                    {"B4", "MAR"},
                                    {"C4", "3"},
                                    {"B5", "ABR"},
                                    {"C5", "4"},
                                    {"B6", "MAI"},
                                    {"C6", porErro ? "x" : "5"},
                                    {"B7", "JUN"},
                                    {"C7", "6"}});
        principal::OpcoesExecucao opcoes;
        // Label1 shows the row being processed, so the request is raised once row 5 is reached,
        // after the refused row 3 and before row 6. In the error pass it keeps returning 0, which
        // lets the run go on to the bad cell.
        opcoes.pedidoDeParada = [&] {
            return !porErro && form.Label1.Caption() == "5" ? banco::kCancelamento : 0;
        };
        // Calls the form directly, since the stop request travels in the options.
        const auto resumo = form.Executa(*principal::encontraRotina("IndicedeCorrecao"), path, opcoes);
        EXPECT_FALSE(resumo.concluida);
        // The row left is the February stored by the setup; January, March and April are undone.
        EXPECT_EQ(indices().size(), 1u);  // nothing of the run
        const auto itens = display.items();
        ASSERT_EQ(itens.size(), 1u);
        EXPECT_EQ(itens[0].rfind("Linha 3: GR_INDICEDESDO recusou a linha: ", 0), 0u) << itens[0];
        EXPECT_EQ(resumo.linhasListadas, 1u);
        const auto& registros = form.UltimoRelatorio().registros;
        const auto linha3 = std::find_if(registros.begin(), registros.end(),
                                         [](const principal::RegistroLinha& r) { return r.numero == 3; });
        ASSERT_NE(linha3, registros.end());
        EXPECT_EQ(linha3->situacao, principal::Situacao::Listada);
        EXPECT_EQ(linha3->mensagem, itens[0]);
    }
}

// The run is one transaction: an error leaves nothing of it.
TEST_F(IndicedeCorrecao, AnErrorUndoesTheWholeRun) {
    // The cells of a workbook and the beginning of the error it must give.
    struct Caso {
        std::vector<std::pair<std::string, std::string>> celulas;
        std::string erro;
    };
    // The cases are an empty value beside a valid month, a month with no year above it, and a
    // two-digit year. In the last, "15" with FEV builds '01/02/15', which is refused as a date and
    // blamed on A3, where the year was read. In the first and third, row 2 is valid, so its insert
    // has to be undone.
    for (const Caso& caso : {
             Caso{{{"A2", "2015"}, {"B2", "JAN"}, {"C2", "1"}, {"B3", "FEV"}, {"C3", ""}},
                  "IndicedeCorrecao: Linha 3, célula C3 (\"\")"},
             Caso{{{"B2", "JAN"}, {"C2", "1"}}, "IndicedeCorrecao: Linha 2: o mês \"JAN\" não tem ano"},
             Caso{{{"A2", "2015"}, {"B2", "JAN"}, {"C2", "1"}, {"A3", "15"}, {"B3", "FEV"}, {"C3", "2"}},
                  "IndicedeCorrecao: Linha 3, célula A3 (\"15\"): '01/02/15' is not a valid date"},
         }) {
        display.events.clear();
        const auto resumo = executa("IndicedeCorrecao", planilha(caso.celulas));
        EXPECT_FALSE(resumo.concluida);
        ASSERT_EQ(display.errors().size(), 1u);
        // Only the beginning is compared, leaving the rest of the message free.
        EXPECT_EQ(display.errors()[0].rfind(caso.erro, 0), 0u) << display.errors()[0];
        EXPECT_TRUE(indices().empty());
        EXPECT_FALSE(form.Conexao.inTransaction());
    }
}

}  // namespace
