// The report of a run: a record per row with what the run did to it, written as CSV or as the
// input workbook with the report's columns at its right.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <map>
#include <regex>
#include <stdexcept>

#include "planilha/Planilha.h"
#include "planilha/Sha256.h"
#include "platform/Interrupt.h"
#include "principal/Relatorio.h"
#include "principal/TFPrincipal.h"
#include "support/WorkbookBuilder.h"
#include "support/ZipReader.h"
#include "support/database/FormFixture.h"

namespace {

using principal::Celula;
using principal::Desfecho;
using principal::LinhaPlanilha;
using principal::RegistroLinha;
using principal::Situacao;
using principal::TFPrincipal;
using principal::Transacao;

// Column A says what the row does: empty is skipped, "lista" is listed, "aviso" shows a message
// and applies, "erro" inserts and then throws; any other code is inserted and every taxpayer of
// company 1 is then marked (so the rows changed grow from row to row).
Desfecho linhaDoRelatorio(TFPrincipal& form, LinhaPlanilha& linha) {
    // Both cells are fetched before any decision, so A and B appear in the record of every row
    // reached, even one that is then skipped. Reading B after the empty check would drop B3 from
    // the record of row 3.
    const Celula a = linha.celula("A");
    const Celula b = linha.celula("B");
    if (a.vazia()) return Desfecho::Ignorada;
    // The trimmed code both selects the branch and is stored as COD_CNT, while column B goes into
    // the insert as its plain text.
    const std::string codigo = a.aparado();
    if (codigo == "lista") return linha.lista(fmt::format("Linha {}: listada", linha.numero()));
    // The insert comes before the test for "erro" on purpose: the failing row must already have
    // one statement and one changed row to undo, which its record shows as 1/1.
    form.QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, ?, ?)",
                           {codigo, b.texto()});
    if (codigo == "erro") throw std::runtime_error("falhou depois de gravar");
    if (codigo == "aviso") {
        // The text shown here ends up as the message of the row's record, for example "aviso da
        // linha 5".
        form.ShowMessage(fmt::format("aviso da linha {}", linha.numero()));
        return Desfecho::Aplicada;
    }
    // The update touches each row of company 1 present so far, the one just inserted included. On
    // an empty table the first such row counts 2 statements and 2 changed rows; with one taxpayer
    // there beforehand it counts 2 and 3.
    form.QVerifica.execute("update GR_CONTRIBUINTES set LOGIN_ALT_CNT = 'R' where COD_EMP_CNT = 1", {});
    return Desfecho::Aplicada;
}

// Shared by the two routines below, which differ only in who owns the transaction, so the same
// sheet can be compared under both.
void percorreRelatorio(TFPrincipal& form, const std::string& nomearq) {
    // Opening comes first and may stop the run by itself; then no row is walked and the report has
    // no workbook.
    const auto planilha = form.AbrePlanilha(nomearq);
    form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) { return linhaDoRelatorio(form, linha); });
}

// Registered under its name at static initialisation, so the tests start it through
// executa("TesteRelatorio", ...). Rows 2 to 8 are reported even when the sheet ends earlier. With
// a transaction per row, rows applied before a stop stay in the database and only the failing row
// is undone.
const principal::RegistraRotina relatorioPorLinha{{
    .nome = "TesteRelatorio",
    .linhas = {2, 8},
    .transacao = Transacao::PorLinha,
    .descricao = "linhas de todos os desfechos",
    .comPlanilha = &percorreRelatorio,
}};

// The same walk inside one transaction of the routine's own, so a stop at any row takes back the
// rows applied before it.
const principal::RegistraRotina relatorioTudoOuNada{{
    .nome = "TesteRelatorioTudoOuNada",
    .linhas = {2, 8},
    .transacao = Transacao::Propria,
    .descricao = "linhas de todos os desfechos, em uma transação",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            form.IniciaTransacao();
            percorreRelatorio(form, nomearq);
            // Reached only when the walk returns normally. An exception from a row skips it, so
            // nothing is committed and the applied rows are reported as Desfeita.
            form.ConfirmaTransacao();
        },
}};

// Has no .linhas and no workbook, which makes the report's primeiraLinha 0 and its records items
// instead of sheet rows.
const principal::RegistraRotina relatorioSemPlanilha{{
    .nome = "TesteRelatorioSemPlanilha",
    .descricao = "percorre itens",
    .semPlanilha =
        [](TFPrincipal& form) {
            // The number given to ExecutaItem becomes the number of the record, and each item runs
            // one insert, hence one changed row apiece.
            for (int i = 1; i <= 2; ++i)
                form.ExecutaItem(i, [&] {
                    form.QVerifica.execute(
                        "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                        {fmt::format("i{}", i)});
                    return Desfecho::Aplicada;
                });
        },
}};

// Expected record for a stretch of empty rows told together, from de to ate inclusive; one row
// alone has both ends equal, as in 8 to 8. The statement and changed-row counts keep their
// defaults.
RegistroLinha vazias(int de, int ate, Situacao situacao, std::string mensagem) {
    RegistroLinha r;
    r.numero = de;
    r.ate = ate;
    r.daPlanilha = true;
    r.situacao = situacao;
    r.mensagem = std::move(mensagem);
    return r;
}

// Expected record for a single row. The key and the changes are not set here, because linhas()
// does not compare them.
RegistroLinha registro(int numero, std::vector<std::pair<std::string, std::string>> celulas,
                       Situacao situacao, std::string mensagem, std::uint64_t instrucoes,
                       std::uint64_t linhasAlteradas) {
    RegistroLinha r;
    r.numero = numero;
    // Number 0 stands for the run itself, such as the stop or the interruption, and so is not a
    // row of the workbook.
    r.daPlanilha = numero != 0;
    r.celulas = std::move(celulas);
    r.situacao = situacao;
    r.mensagem = std::move(mensagem);
    r.instrucoes = instrucoes;
    r.linhasAlteradas = linhasAlteradas;
    return r;
}

// One line per record, so that a failure shows which field differs.
std::vector<std::string> linhas(const std::vector<RegistroLinha>& registros) {
    std::vector<std::string> texto;
    // A leading "#" marks a record that is not a sheet row, and a range shows its end: the record
    // for rows 8 to 8 starts with "8-8", the one of the run itself with "#0". The key and the
    // changes are left out, so a difference there goes unseen by tests that compare through this
    // function.
    for (const auto& r : registros)
        texto.push_back(fmt::format("{}{}{} [{}] {} \"{}\" {}/{}", r.daPlanilha ? "" : "#", r.numero,
                                    r.ate > 0 ? "-" + std::to_string(r.ate) : "",
                                    principal::textoDasCelulas(r), principal::nomeSituacao(r.situacao),
                                    r.mensagem, r.instrucoes, r.linhasAlteradas));
    return texto;
}

// Runs routines through the form, display, database and temporary folder of FormFixture and looks
// at the report the form keeps of its latest run. Each test reads registros() after executa() or
// form.Executa(), since another run brings another report.
class Relatorio : public testsupport::FormFixture {
  protected:
    // The name is always p.xlsx, so a second call in the same test replaces the earlier workbook.
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "p.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
    const std::vector<RegistroLinha>& registros() const { return form.UltimoRelatorio().registros; }
};

// One sheet takes the routine through each of its branches. Row 1 is a header outside the range 2
// to 8, row 6 stops the run, row 7 has content that is never reached, and row 8 lies past the last
// used row.
TEST_F(Relatorio, EachRowHasItsCellsOutcomeTextStatementsAndChangedRows) {
    const auto resumo = executa("TesteRelatorio", planilha({{"A1", "Código"},
                                                            {"A2", "c1"},
                                                            {"B2", "Um"},
                                                            {"B3", " só B "},
                                                            {"A4", "lista"},
                                                            {"A5", "aviso"},
                                                            {"A6", "erro"},
                                                            {"A7", "c7"}}));
    ASSERT_FALSE(resumo.concluida);
    const std::string erro = "TesteRelatorio: Linha 6: falhou depois de gravar";
    ASSERT_EQ(display.errors(), std::vector<std::string>{erro});
    // Row 2 counts its insert and its update, 2/2; row 5 returns before the update, 1/1. Row 7 has
    // no cells although A7 is filled, because only cells the routine asked for are recorded.
    EXPECT_EQ(
        linhas(registros()),
        linhas({
            registro(2, {{"A2", "c1"}, {"B2", "Um"}}, Situacao::Aplicada, "", 2, 2),
            registro(3, {{"A3", ""}, {"B3", " só B "}}, Situacao::Ignorada, "nada a fazer nesta linha", 0, 0),
            registro(4, {{"A4", "lista"}, {"B4", ""}}, Situacao::Listada, "Linha 4: listada", 0, 0),
            registro(5, {{"A5", "aviso"}, {"B5", ""}}, Situacao::Aplicada, "aviso da linha 5", 1, 1),
            // The insert ran and changed a row before the error; the row was undone.
            registro(6, {{"A6", "erro"}, {"B6", ""}}, Situacao::Falhou, erro, 1, 1),
            registro(7, {}, Situacao::NaoAlcancada, "", 0, 0),
            // After the sheet's last row: told as empty.
            vazias(8, 8, Situacao::NaoAlcancada,
                   "linha vazia, não alcançada: nada nas colunas que a rotina lê depois da linha 7"),
        }));
    // Rows 2 and 5 were committed one by one before the stop, while the insert of row 6 is gone
    // even though its record still counts it.
    EXPECT_EQ(coluna("select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT"),
              (std::vector<std::string>{"aviso", "c1"}));
    EXPECT_EQ(form.UltimoRelatorio().rotina, "TesteRelatorio");
    EXPECT_EQ(form.UltimoRelatorio().planilha, dir / "p.xlsx");
}

// A cell of thousands of characters that stops the run is quoted by its start and its length,
// not whole, in the stop's message.
TEST_F(Relatorio, AStopCutsALongCellsTextInItsMessage) {
    // A routine built on the spot and handed straight to form.Executa, so it needs no
    // registration.
    const principal::Rotina rotina{.nome = "TesteCelulaLonga",
                                   .linhas = {1, 1},
                                   .comPlanilha = [](TFPrincipal& f, const std::string& nomearq) {
                                       const auto p = f.AbrePlanilha(nomearq);
                                       f.PercorrePlanilha(p, [](LinhaPlanilha& linha) {
                                           // The conversion throws on this text, so the return
                                           // after it is not reached.
                                           linha.celula("A").inteiro();
                                           return Desfecho::Aplicada;
                                       });
                                   }};
    // One "x" and 32766 digits make 32767 characters, the most an Excel cell can hold. The leading
    // letter keeps the text from being an integer.
    const std::string longo = "x" + std::string(32766, '9');
    form.Executa(rotina, planilha({{"A1", longo}}));
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string mensagem = display.errors()[0];
    EXPECT_LT(mensagem.size(), 1000u) << mensagem.substr(0, 300);
    // Quoted by its start and its length, in the cell's quote and in the conversion's own words.
    EXPECT_EQ(mensagem.find(longo.substr(0, 200)), std::string::npos) << mensagem.substr(0, 600);
    // The first 50 characters must be quoted and the first 200 must not, so the cut may fall
    // anywhere between without breaking the test.
    EXPECT_NE(mensagem.find("célula A1 (\"" + longo.substr(0, 50)), std::string::npos)
        << mensagem.substr(0, 600);
    EXPECT_NE(mensagem.find("... (32767 caracteres)'' is not a valid integer value"), std::string::npos)
        << mensagem.substr(0, 600);
}

TEST_F(Relatorio, AStopOutsideAnyRowHasARecordOfItsOwnAfterTheRowsNotReached) {
    executa("TesteRelatorio", (dir / "nao-existe.xlsx").string());
    ASSERT_EQ(display.errors().size(), 1u);
    // The workbook was never read: its rows are one record, not one for each row (a short report).
    ASSERT_EQ(registros().size(), 2u);
    // The range comes from the routine's .linhas, 2 to 8, since there is no sheet to take a last
    // row from.
    EXPECT_EQ(registros()[0].numero, 2);
    EXPECT_EQ(registros()[0].ate, 8);
    EXPECT_EQ(registros()[0].situacao, Situacao::NaoAlcancada);
    EXPECT_EQ(registros()[0].mensagem, "não alcançadas: a planilha não foi lida");
    // In the CSV the row number opens each line, so a line starting with "3;" would mean that the
    // rows had been written one by one.
    EXPECT_EQ(principal::relatorioCsv(form.UltimoRelatorio()).find("\r\n3;"), std::string::npos);
    // The stop belongs to no row: it comes last, with number 0 and the same text the user was
    // shown.
    EXPECT_EQ(registros().back().numero, 0);
    EXPECT_EQ(registros().back().situacao, Situacao::Falhou);
    EXPECT_EQ(registros().back().mensagem, display.errors()[0]);
    EXPECT_TRUE(form.UltimoRelatorio().planilha.empty());  // nothing was read
}

TEST_F(Relatorio, AnInterruptedRunEndsWithAnInterruptionRecord) {
    // The interrupt request outlives the run, so the guard clears it on every way out of the test,
    // including an exception from at(0) below. Left set, it could stop the runs of later tests in
    // the same process.
    struct Limpa {
        ~Limpa() { platform::clearInterrupt(); }
    } limpa;
    const principal::Rotina rotina{.nome = "TesteInterrompidaNoRelatorio",
                                   .linhas = {1, 3},
                                   .comPlanilha = [](TFPrincipal& f, const std::string& nomearq) {
                                       const auto p = f.AbrePlanilha(nomearq);
                                       f.PercorrePlanilha(p, [](LinhaPlanilha& linha) {
                                           // Requested while row 2 is being handled: that row
                                           // still ends with its own outcome, and the stop takes
                                           // effect before row 3.
                                           if (linha.numero() == 2) platform::requestInterrupt(SIGTERM);
                                           return Desfecho::Ignorada;
                                       });
                                   }};
    form.Executa(rotina, planilha({{"A1", "x"}}));
    // Rows 2 and 3 are both empty but are not joined into one record, because one was reached and
    // the other was not. Row 1 shows no cells because this routine reads none, and the
    // interruption closes the list as record 0.
    EXPECT_EQ(
        linhas(registros()),
        linhas({registro(1, {}, Situacao::Ignorada, "nada a fazer nesta linha", 0, 0),
                vazias(2, 2, Situacao::Ignorada,
                       "linha vazia: nada nas colunas que a rotina lê depois da linha 1"),
                vazias(3, 3, Situacao::NaoAlcancada,
                       "linha vazia, não alcançada: nada nas colunas que a rotina lê depois da linha 1"),
                registro(0, {}, Situacao::Interrompida, display.errors().at(0), 0, 0)}));
}

// The applied row turns from Aplicada to Desfeita when row 4 throws. The listed row had changed
// nothing, so its outcome stands, and the failing row keeps Falhou.
TEST_F(Relatorio, RowsAppliedInAnAllOrNothingRunThatStoppedAreUndone) {
    executa("TesteRelatorioTudoOuNada", planilha({{"A2", "c1"}, {"A3", "lista"}, {"A4", "erro"}}));
    // At least three, not exactly three: rows 5 to 8 were not reached and have records too. The
    // check also keeps the indexes below within bounds.
    ASSERT_GE(registros().size(), 3u);
    EXPECT_EQ(registros()[0].situacao, Situacao::Desfeita);
    EXPECT_EQ(registros()[1].situacao, Situacao::Listada);
    EXPECT_EQ(registros()[2].situacao, Situacao::Falhou);
    EXPECT_TRUE(coluna("select COD_CNT V from GR_CONTRIBUINTES").empty());

    // Without a stop the same routine reaches its commit, and the applied row keeps its outcome.
    ASSERT_TRUE(executa("TesteRelatorioTudoOuNada", planilha({{"A2", "c1"}})).concluida);
    EXPECT_EQ(registros()[0].situacao, Situacao::Aplicada);
}

TEST_F(Relatorio, AWalkWithoutAWorkbookHasOneRecordPerItem) {
    ASSERT_TRUE(executa("TesteRelatorioSemPlanilha").concluida);
    ASSERT_EQ(registros().size(), 2u);
    EXPECT_FALSE(registros()[0].daPlanilha);
    EXPECT_EQ(registros()[1].numero, 2);
    EXPECT_EQ(registros()[1].situacao, Situacao::Aplicada);
    EXPECT_EQ(registros()[1].linhasAlteradas, 1u);
    // Zero is what tells a walk over items from one over sheet rows; the CSV then heads its first
    // column "Item".
    EXPECT_EQ(form.UltimoRelatorio().primeiraLinha, 0);
}

// Fixes the CSV text byte for byte: the byte order mark first, CRLF after each record, and quotes
// only around the fields that need them.
TEST(RelatorioCsv, IsUtf8WithSemicolonsQuotedFieldsAndNoCountsForRowsThatDidNotRun) {
    principal::RelatorioExecucao relatorio;
    relatorio.rotina = "R";
    relatorio.primeiraLinha = 2;
    relatorio.registros = {
        registro(2, {{"A2", "1;2"}, {"B2", "diz \"oi\""}}, Situacao::Aplicada, "", 105, 7),
        registro(3, {{"A3", ""}}, Situacao::Listada, "Linha 3: vazia\nfim", 0, 0),
        registro(4, {}, Situacao::NaoAlcancada, "", 0, 0),
        registro(0, {}, Situacao::Falhou, "R: erro", 0, 0),
    };
    relatorio.registros[0].chave = "000000001";
    // Inserted at position 3, between row 4 and the record of the run itself, so the records stay
    // in the order 2, 3, 4, 5 to 9, 0.
    relatorio.registros.insert(relatorio.registros.begin() + 3,
                               vazias(5, 9, Situacao::Ignorada,
                                      "linhas vazias: nada nas colunas que a rotina lê depois da linha 4"));
    // A field with a semicolon, quote or line break is quoted and its inner quotes are doubled, so
    // A2="1;2" becomes A2=""1;2"". Rows that were listed or skipped show 0;0, while the row not
    // reached and the run's own record leave the counts blank. The mark's escape may touch "Linha"
    // only because L is not a hexadecimal digit; a header starting with A to F would be swallowed
    // by \xBF.
    EXPECT_EQ(
        principal::relatorioCsv(relatorio),
        "\xEF\xBB\xBFLinha;Chave;Células lidas;Desfecho;Mensagem;Instruções;Linhas alteradas;Mudanças\r\n"
        "2;000000001;\"A2=\"\"1;2\"\"; B2=\"\"diz \"\"oi\"\"\"\"\";aplicada;;105;7;\r\n"
        "3;;\"A3=\"\"\"\"\";listada;\"Linha 3: vazia\nfim\";0;0;\r\n"
        "4;;;não alcançada;;;;\r\n"
        "5 a 9;;;ignorada;linhas vazias: nada nas colunas que a rotina lê depois da linha 4;0;0;\r\n"
        ";;;falhou;R: erro;;;\r\n");

    // A listed text that came from a cell is never read back as a formula.
    relatorio.registros = {registro(5, {{"A5", "=1+2"}}, Situacao::Listada, "=HYPERLINK(\"x\")", 0, 0)};
    // The apostrophe goes in before the leading "=", and the field is then quoted as usual because
    // the text itself contains quotes.
    EXPECT_NE(principal::relatorioCsv(relatorio).find(";listada;\"'=HYPERLINK(\"\"x\"\")\";"),
              std::string::npos)
        << principal::relatorioCsv(relatorio);

    relatorio.primeiraLinha = 0;  // a walk without a workbook numbers items
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(principal::relatorioCsv(relatorio).rfind("\xEF\xBB\xBFItem;", 0), 0u);
}

// Upper and lower case are treated alike, and "r.xls" is refused although it begins like "r.xlsx".
TEST(RelatorioFormato, IsChosenByTheExtension) {
    EXPECT_TRUE(principal::formatoDeRelatorioConhecido("r.xlsx"));
    EXPECT_TRUE(principal::formatoDeRelatorioConhecido("R.CSV"));
    EXPECT_FALSE(principal::formatoDeRelatorioConhecido("r.xls"));
    EXPECT_FALSE(principal::formatoDeRelatorioConhecido("relatorio"));
    testsupport::TempDir dir;
    // The writer refuses an unknown extension by throwing, even for an empty report.
    EXPECT_THROW(principal::gravaRelatorio({}, dir / "r.txt"), std::runtime_error);
}

class RelatorioXlsx : public Relatorio {
  protected:
    // A header row and cells of every kind, beyond the columns the routine reads.
    void SetUp() override {
        entrada = dir / "entrada.xlsx";
        // Column G is the last one used, so the report's own columns must start at H. The routine
        // reads only A and B; the dates, currency, boolean and decimals are there to show that
        // cells it never looks at are copied as well.
        testsupport::WorkbookBuilder()
            .text("A1", "Código")
            .text("B1", "Nome")
            .text("C1", "Quando")
            .text("A2", "c1")
            .text("B2", "Ação")
            .numberWithBuiltInFormat("C2", 45366, 14)
            .number("D2", 1234.5)
            .number("E2", 1.25, "[$R$-416] #,##0.00")
            .numberWithBuiltInFormat("F2", 45366.75, 22)
            .boolean("G2", true)
            .text("A3", "lista")
            .number("D3", 0.1)
            .save(entrada);
    }
    // Serves as the input of the runs and, in one test, as a destination that must be refused.
    std::filesystem::path entrada;
};

TEST_F(RelatorioXlsx, KeepsTheInputsCellsAndAddsTheReportsColumnsAtItsRight) {
    executa("TesteRelatorio", entrada.string());
    const auto destino = dir / "relatorio.xlsx";
    principal::gravaRelatorio(form.UltimoRelatorio(), destino);

    const auto lida = planilha::Planilha::open(destino);
    const auto original = planilha::Planilha::open(entrada);
    std::size_t copiadas = 0;
    // Compares each cell of the input with the one at the same address in the report, by kind and
    // by displayed text, so a date that lost its format would show up.
    original.forEachCell([&](planilha::CellRef ref, const planilha::Cell& celula) {
        const std::string endereco = planilha::formatAddress(ref);
        EXPECT_EQ(lida.cell(ref).kind, celula.kind) << endereco;
        EXPECT_EQ(lida.text(endereco), original.text(endereco)) << endereco;
        ++copiadas;
    });
    // Proves that the loop really compared something: 3 cells in row 1, 7 in row 2 and 2 in row 3.
    EXPECT_EQ(copiadas, 12u);

    // The header row of the workbook (row 1, above the routine's first row) names the columns,
    // from the column after the last one the workbook uses (G).
    EXPECT_EQ(lida.text("H1"), "Linha");
    EXPECT_EQ(lida.text("I1"), "Chave");
    EXPECT_EQ(lida.text("J1"), "Células lidas");
    EXPECT_EQ(lida.text("K1"), "Desfecho");
    EXPECT_EQ(lida.text("L1"), "Mensagem");
    EXPECT_EQ(lida.text("M1"), "Instruções");
    EXPECT_EQ(lida.text("N1"), "Linhas alteradas");
    EXPECT_EQ(lida.text("H2"), "2");
    EXPECT_EQ(lida.text("J2"), "A2=\"c1\"; B2=\"Ação\"");
    EXPECT_EQ(lida.text("K2"), "aplicada");
    // Row 2 is the only one that writes: one insert and one update, each changing a single row of
    // a table that was empty before.
    EXPECT_EQ(lida.text("M2"), "2");
    EXPECT_EQ(lida.text("N2"), "2");
    EXPECT_EQ(lida.text("K3"), "listada");
    EXPECT_EQ(lida.text("L3"), "Linha 3: listada");
    // Rows 4 to 8, after the sheet's last row, are told in one record beside the first of them.
    EXPECT_EQ(lida.text("H4"), "4 a 8");
    EXPECT_EQ(lida.text("K4"), "ignorada");
    // The record beside row 4 already speaks for rows 5 to 8, so nothing is written next to them,
    // nor below the routine's range.
    EXPECT_EQ(lida.cell("H5").kind, planilha::CellKind::Empty);
    EXPECT_EQ(lida.cell("A9").kind, planilha::CellKind::Empty);
    EXPECT_EQ(lida.cell("H9").kind, planilha::CellKind::Empty);
}

// The process's locale for the test's length, given back after.
class LocaleDoProcesso {
  public:
    explicit LocaleDoProcesso(const char* nome) {
        // With a null name setlocale only asks. The answer is copied at once because the next
        // setlocale call may overwrite the buffer it points to.
        if (const char* atual = std::setlocale(LC_ALL, nullptr)) anterior_ = atual;
        // Returns null when the system lacks the locale and then changes nothing, so the caller
        // must check ativo() before relying on it.
        ativo_ = std::setlocale(LC_ALL, nome) != nullptr;
    }
    ~LocaleDoProcesso() { std::setlocale(LC_ALL, anterior_.c_str()); }
    bool ativo() const { return ativo_; }

  private:
    // "C" is the locale a C program starts in, used should the query above give nothing.
    std::string anterior_ = "C";
    bool ativo_ = false;
};

// Every number a sheet's XML holds (column widths, margins, row heights, cell values), read as
// strictly as a spreadsheet does: digits, one point, an exponent; nothing else.
std::vector<std::string> numerosQueNenhumLeitorAceita(const std::string& xml) {
    // The whole value must match: "1234.5" and "1E-3" pass, while "12,5" and an empty value are
    // refused.
    static const std::regex numero(R"(-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
    // The second group is the value. The raw string needs the delimiter "re" because the pattern
    // itself contains a parenthesis followed by a quote, which would end a plain one.
    static const std::regex atributo(
        R"re(\b(width|left|right|top|bottom|header|footer|ht|defaultRowHeight|baseColWidth)="([^"]*)")re");
    // Cells with shared texts or booleans also keep digits inside this element, so they pass the
    // same test as numbers.
    static const std::regex valor(R"(<v>([^<]*)</v>)");
    std::vector<std::string> recusados;
    // The whole match is kept, not just the value, so a failure names the attribute at fault.
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), atributo); it != std::sregex_iterator(); ++it)
        if (!std::regex_match((*it)[2].str(), numero)) recusados.push_back(it->str());
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), valor); it != std::sregex_iterator(); ++it)
        if (!std::regex_match((*it)[1].str(), numero)) recusados.push_back(it->str());
    return recusados;
}

// The form runs under the user's locale (Qt applies it to the process): a Brazilian one writes
// numbers with a decimal comma, and the report must still open.
TEST_F(RelatorioXlsx, OpensWhenWrittenUnderABrazilianLocale) {
    // The run itself happens before the locale changes; only the writing of the report is put
    // under the Brazilian one.
    executa("TesteRelatorio", entrada.string());
    const auto destino = dir / "relatorio.xlsx";
    {
        // Lives only to the end of this block, so the workbook is read back under the earlier
        // locale and a reading problem cannot be taken for a writing one.
        const LocaleDoProcesso brasileiro("pt_BR.UTF-8");
        ASSERT_TRUE(brasileiro.ativo())
            << "the locale pt_BR.UTF-8 is missing: ctest makes it in the build folder (LOCPATH)";
        char prova[16];
        std::snprintf(prova, sizeof prova, "%.1f", 0.5);
        // Without this proof the test could pass under a locale that writes a decimal point, and
        // would then show nothing.
        ASSERT_STREQ(prova, "0,5");  // the locale is really in force
        principal::gravaRelatorio(form.UltimoRelatorio(), destino);
        // Repeated after the writing: if the writer changes the locale for its own use, it has to
        // put back the one it found, not just any other.
        std::snprintf(prova, sizeof prova, "%.1f", 0.5);
        EXPECT_STREQ(prova, "0,5") << "the process's locale is given back";
    }
    std::size_t folhas = 0;
    for (const auto& [nome, conteudo] : testsupport::zipEntries(destino)) {
        if (!nome.starts_with("xl/worksheets/")) continue;
        ++folhas;
        EXPECT_EQ(numerosQueNenhumLeitorAceita(conteudo), std::vector<std::string>{}) << nome;
        // Makes sure that the sheet has column widths to check; with none, the empty list above
        // would say nothing about them.
        EXPECT_NE(conteudo.find("width=\""), std::string::npos) << nome;
    }
    EXPECT_EQ(folhas, 2u);  // the routine's sheet and "Resumo"
    const auto lida = planilha::Planilha::open(destino);
    EXPECT_EQ(lida.cell("D2").kind, planilha::CellKind::Number);
    EXPECT_DOUBLE_EQ(lida.cell("D2").number, 1234.5);
    EXPECT_DOUBLE_EQ(lida.cell("D3").number, 0.1);
}

// A routine whose rows start at row 1 gets a header row of the report's own, which names the
// workbook's columns it reads by what they are for.
TEST_F(Relatorio, AHeaderRowOfItsOwnNamesTheColumnsTheRoutineReads) {
    // The range starts at row 1, so no row above it can hold the titles, and the report has to
    // push the data down by one.
    const principal::Rotina rotina{.nome = "TesteCabecalhoDoRelatorio",
                                   .linhas = {1, 2},
                                   .comPlanilha =
                                       [](TFPrincipal& f, const std::string& nomearq) {
                                           const auto p = f.AbrePlanilha(nomearq);
                                           f.PercorrePlanilha(p, [](LinhaPlanilha& linha) {
                                               // The values are not used; asking for them is what
                                               // makes A and B columns the routine has read.
                                               linha.celula("A");
                                               linha.celula("B");
                                               return Desfecho::Ignorada;
                                           });
                                       },
                                   .colunas = {{"A", "duplicado"}, {"B", "mantido"}}};
    form.Executa(rotina, planilha({{"A1", "2"}, {"B1", "1"}, {"A2", "3"}, {"B2", "1"}}));
    const auto destino = dir / "cabecalho.xlsx";
    principal::gravaRelatorio(form.UltimoRelatorio(), destino);
    const auto lida = planilha::Planilha::open(destino);
    EXPECT_EQ(lida.text("A1"), "duplicado");
    EXPECT_EQ(lida.text("B1"), "mantido");
    // The input's first row now sits in row 2, and the report's columns begin at C, right after
    // the last one used.
    EXPECT_EQ(lida.text("A2"), "2");
    EXPECT_EQ(lida.text("C1"), "Linha");
}

// The .xlsx report is built from the input workbook, so it needs that file as the run saw it and
// may not be written over it. The CSV needs only the records.
TEST_F(RelatorioXlsx, IsRefusedWhenTheWorkbookChangedSinceTheRunOrWouldReplaceIt) {
    executa("TesteRelatorio", entrada.string());
    EXPECT_THROW(principal::gravaRelatorio(form.UltimoRelatorio(), entrada), std::runtime_error);
    EXPECT_NO_THROW(planilha::Planilha::open(entrada));  // still the workbook

    testsupport::writeWorkbook(entrada, {{"A2", "outra"}});
    // The time is moved explicitly, because a rewrite this soon after the run could leave a
    // timestamp equal to the recorded one on a coarse file clock.
    std::filesystem::last_write_time(entrada,
                                     form.UltimoRelatorio().planilhaGravadaEm + std::chrono::seconds(5));
    try {
        principal::gravaRelatorio(form.UltimoRelatorio(), dir / "r.xlsx");
        FAIL() << "the report was written from a workbook changed since the run";
    } catch (const std::runtime_error& erro) {
        EXPECT_NE(std::string(erro.what()).find("mudou"), std::string::npos) << erro.what();
    }
    // Same report, same changed workbook: the CSV is still written because it copies nothing from
    // the input.
    EXPECT_NO_THROW(principal::gravaRelatorio(form.UltimoRelatorio(), dir / "r.csv"));
}

TEST_F(Relatorio, ItsSummarySaysWhatRanOnWhatAndWhatBecameOfTheRows) {
    const auto caminho = planilha({{"A2", "c1"}, {"A3", "lista"}, {"A4", "erro"}});
    executa("TesteRelatorio", caminho);
    // The summary comes as pairs of label and value; the map allows lookup by label. A label that
    // is absent reads as an empty string, so it fails the comparisons below instead of passing
    // unnoticed.
    std::map<std::string, std::string> resumo;
    for (const auto& [nome, valor] : principal::resumoDoRelatorio(form.UltimoRelatorio()))
        resumo[nome] = valor;
    EXPECT_EQ(resumo["Rotina"], "TesteRelatorio");
    EXPECT_EQ(resumo["Descrição"], "linhas de todos os desfechos");
    EXPECT_EQ(resumo["Banco de dados"], db.settings().describeDatabase());
    EXPECT_EQ(resumo["Planilha"], caminho);
    // The expected hash is computed after the run, which holds because nothing has touched the
    // file since.
    EXPECT_EQ(resumo["SHA-256 da planilha"], planilha::sha256OfFile(caminho));
    EXPECT_EQ(resumo["SHA-256 da planilha"].size(), 64u);
    EXPECT_EQ(resumo["Simulação"], "não");
    EXPECT_EQ(resumo["Linhas percorridas"], "2 a 8");
    EXPECT_EQ(resumo["Última linha usada da planilha"], "4");
    EXPECT_EQ(resumo["Resultado"], "parou: " + display.errors().at(0));
    EXPECT_EQ(resumo["Linhas: aplicada"], "1");
    EXPECT_EQ(resumo["Linhas: listada"], "1");
    EXPECT_EQ(resumo["Linhas: falhou"], "1");
    // Counts rows, not records: the stop at row 4 leaves 5, 6, 7 and 8, whether or not they share
    // one record.
    EXPECT_EQ(resumo["Linhas: não alcançada"], "4");
    EXPECT_FALSE(resumo["Início"].empty());
    EXPECT_FALSE(resumo["Versão do programa"].empty());
}

// Each row's changes before and after, per table and key, in a run and in a dry run; the summary
// totals them per table; the key column is filled from them when the routine showed none.
TEST_F(Relatorio, EachRowTellsWhatItChangedBeforeAndAfterAndTheSummaryTotalsThem) {
    // A taxpayer present before the run gives the updates a row that the routine did not insert
    // itself, here a0.
    testsupport::execute(
        db, "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, 'a0', 'Ana')");
    // The dry run goes first because it leaves the table as it was, so the real run meets the same
    // data and must tell the same changes. In the opposite order, c1 and c2 would already be
    // there.
    for (const bool simulacao : {true, false}) {
        SCOPED_TRACE(simulacao ? "dry run" : "run");
        executa("TesteRelatorio", planilha({{"A2", "c1"}, {"B2", "Um"}, {"A3", "c2"}}), simulacao);
        // Rows 4 to 8 have no content but are still reported, so more than two records are
        // expected.
        ASSERT_GE(registros().size(), 2u);
        const auto& primeira = registros()[0];
        EXPECT_EQ(primeira.situacao, simulacao ? Situacao::SeriaAplicada : Situacao::Aplicada);
        // The routine shows no key of its own, so this one is taken from the row's changes: the
        // key columns' values in order, joined by " / ".
        EXPECT_EQ(primeira.chave, "1 / c1");
        EXPECT_EQ(principal::textoDasMudancas(primeira.mudancas),
                  "GR_CONTRIBUINTES: inserida COD_EMP_CNT=1, COD_CNT=c1 | GR_CONTRIBUINTES [COD_EMP_CNT=1, "
                  "COD_CNT=a0]: LOGIN_ALT_CNT (nulo) → R | GR_CONTRIBUINTES [COD_EMP_CNT=1, COD_CNT=c1]: "
                  "LOGIN_ALT_CNT (nulo) → R");
        // The second row's update finds the first row's marks already there.
        EXPECT_EQ(
            principal::textoDasMudancas(registros()[1].mudancas),
            "GR_CONTRIBUINTES: inserida COD_EMP_CNT=1, COD_CNT=c2 | GR_CONTRIBUINTES [COD_EMP_CNT=1, "
            "COD_CNT=a0]: sem mudança de valor | GR_CONTRIBUINTES [COD_EMP_CNT=1, COD_CNT=c1]: sem mudança "
            "de valor | GR_CONTRIBUINTES [COD_EMP_CNT=1, COD_CNT=c2]: LOGIN_ALT_CNT (nulo) → R");
        std::map<std::string, std::string> resumo;
        for (const auto& [nome, valor] : principal::resumoDoRelatorio(form.UltimoRelatorio()))
            resumo[nome] = valor;
        // Row 2 updates a0 and c1, row 3 updates a0, c1 and c2: 2 + 3 = 5. Rows whose value stayed
        // the same count as changed here, because the statement touched them.
        EXPECT_EQ(resumo["Mudanças em GR_CONTRIBUINTES"], "inseridas: 2; alteradas: 5; excluídas: 0");
        const std::string csv = principal::relatorioCsv(form.UltimoRelatorio());
        // The two counts just before the changes are the statements and the changed rows: one
        // insert and one update, touching c1 once and then a0 and c1.
        EXPECT_NE(csv.find(";2;3;GR_CONTRIBUINTES: inserida COD_EMP_CNT=1, COD_CNT=c1 | "), std::string::npos)
            << csv;
    }
}

TEST(RelatorioMudancas, TellEachTableAndKeyBeforeAndAfterCompactWhenManyRows) {
    using banco::Mudanca;
    using banco::Operacao;
    // Builds the update of one column in a row keyed by ID. The key is in both the before and the
    // after values, as it does not change.
    const auto alteracao = [](std::string tabela, std::int64_t chave, std::string coluna, banco::Param antes,
                              banco::Param depois) {
        return Mudanca{tabela,
                       Operacao::Alteracao,
                       {"ID"},
                       {{"ID", chave}, {coluna, antes}},
                       {{"ID", chave}, {coluna, depois}},
                       {}};
    };
    // A delete has values only on the before side. OBS is null and is left out of the expected
    // text, which shows DESCR alone.
    const Mudanca excluida{
        "LI_CNAE", Operacao::Exclusao,
        {"COD"},   {{"COD", std::string("0111")}, {"DESCR", std::string("Cultivo")}, {"OBS", banco::Null{}}},
        {},        {}};
    // An insert is the reverse, with values only on the after side; its text gives just the key,
    // not DESCR.
    const Mudanca inserida{"LI_CNAE",
                           Operacao::Insercao,
                           {"COD"},
                           {},
                           {{"COD", std::string("0112")}, {"DESCR", std::string("Outro")}},
                           {}};
    struct Caso {
        std::vector<Mudanca> mudancas;
        std::string texto, chave;
    };
    // The limit of three applies per table, so FI_DIVIDA and IP are each condensed though they
    // share a list. The FI_DIVIDA rows all go from the same value to the same value, which is
    // shown; X in IP starts at 1, 5, 1 and 1, so only "alterada" is said. Among deletes, three
    // keys are named and "…" stands for the rest. The key is the first change's, but a delete goes
    // ahead of an insert listed before it.
    const std::vector<Caso> casos{
        {{}, "", ""},
        {{alteracao("T", 7, "NOME", std::string("José"), std::string("José Silva"))},
         "T [ID=7]: NOME José → José Silva",
         "7"},
        {{alteracao("T", 7, "D", banco::Date{2024, 1, 31}, banco::Null{})},
         "T [ID=7]: D 31/01/2024 → (nulo)",
         "7"},
        {{alteracao("T", 7, "N", std::string("a"), std::string("a"))}, "T [ID=7]: sem mudança de valor", "7"},
        // Up to three rows of one table one by one; more, in one entry, with the values every row shares.
        {{alteracao("IP", 3, "X", std::int64_t{1}, std::int64_t{2}),
          alteracao("IP", 4, "X", std::int64_t{5}, std::int64_t{2})},
         "IP [ID=3]: X 1 → 2 | IP [ID=4]: X 5 → 2",
         "3"},
        {{alteracao("FI_DIVIDA", 1, "COD_CNT_DIV", std::string("000000123"), std::string("000000456")),
          alteracao("FI_DIVIDA", 2, "COD_CNT_DIV", std::string("000000123"), std::string("000000456")),
          alteracao("FI_DIVIDA", 3, "COD_CNT_DIV", std::string("000000123"), std::string("000000456")),
          alteracao("FI_DIVIDA", 4, "COD_CNT_DIV", std::string("000000123"), std::string("000000456")),
          alteracao("IP", 3, "X", std::int64_t{1}, std::int64_t{2}),
          alteracao("IP", 4, "X", std::int64_t{5}, std::int64_t{2}),
          alteracao("IP", 5, "X", std::int64_t{1}, std::int64_t{2}),
          alteracao("IP", 6, "X", std::int64_t{1}, std::int64_t{2})},
         "FI_DIVIDA: 4 linhas, COD_CNT_DIV 000000123 → 000000456 | IP: 4 linhas, X alterada",
         "1"},
        // A delete keeps its values; the key column names the row deleted.
        {{inserida, excluida},
         "LI_CNAE: inserida COD=0112 | LI_CNAE: excluída COD=0111 (DESCR=Cultivo)",
         "0111"},
        {{excluida, excluida, excluida, excluida},
         "LI_CNAE: 4 linhas excluídas (COD=0111; COD=0111; COD=0111; …)",
         "0111"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(principal::textoDasMudancas(caso.mudancas), caso.texto);
        EXPECT_EQ(principal::chaveDasMudancas(caso.mudancas), caso.chave);
    }
}

// A report holds taxpayers' data: it is readable by its owner only, and one that could not be
// written leaves nothing behind.
TEST_F(RelatorioXlsx, IsWrittenWholeForItsOwnerOnlyOrNotAtAll) {
    executa("TesteRelatorio", entrada.string());
    // Both formats go through the same check, since each has to end up with the same permissions.
    for (const char* nome : {"r.xlsx", "r.csv"}) {
        principal::gravaRelatorio(form.UltimoRelatorio(), dir / nome);
        const auto permissoes = std::filesystem::status(dir / nome).permissions();
        // Equality, not just a test that the owner may read: any bit for group or others, or an
        // execute bit, fails. The mask leaves out the special bits.
        EXPECT_EQ(permissoes & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << nome;
    }
    // The workbook changed since the run: the .xlsx cannot be written, and no part of it stays.
    std::filesystem::last_write_time(entrada,
                                     form.UltimoRelatorio().planilhaGravadaEm + std::chrono::seconds(5));
    EXPECT_THROW(principal::gravaRelatorio(form.UltimoRelatorio(), dir / "outro.xlsx"), std::runtime_error);
    std::vector<std::string> arquivos;
    for (const auto& item : std::filesystem::directory_iterator(dir.path()))
        arquivos.push_back(item.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(arquivos.begin(), arquivos.end());
    // The complete list is compared, so neither "outro.xlsx" nor a partial file under another name
    // can be left behind by the refused writing.
    EXPECT_EQ(arquivos, (std::vector<std::string>{"entrada.xlsx", "r.csv", "r.xlsx"}));
}

}  // namespace
