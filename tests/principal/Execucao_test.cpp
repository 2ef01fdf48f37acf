// The run model seen from a routine: units that commit or undo themselves, errors that name the
// right cell, own transactions that cannot be left open, dry runs that write nothing.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "funcoes/UnitFuncoes.h"
#include "planilha/Planilha.h"
#include "platform/Interrupt.h"
#include "principal/ReadAheadWindow.h"
#include "principal/TFPrincipal.h"
#include "principal/TextoDaExecucao.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using principal::Celula;
using principal::Desfecho;
using principal::LinhaPlanilha;
using principal::TFPrincipal;
using principal::Transacao;

// Neither commits nor checks: that is left to the unit around it. COD_CNT belongs to the primary
// key, so inserting a code twice is refused, which the dry run tests rely on.
void insereContribuinte(TFPrincipal& form, const std::string& codigo, const std::string& nome) {
    form.QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, ?, ?)",
                           {codigo, nome});
}

// Column A: a code to insert ("erro" throws after writing, "lista" is listed, "conta" lists the
// codes the database holds now); column B: its name.
Desfecho gravaLinha(TFPrincipal& form, LinhaPlanilha& linha) {
    // Both cells are read before anything is decided, so B counts as read even in rows that do not
    // use it.
    const Celula a = linha.celula("A");
    const Celula b = linha.celula("B");
    if (a.vazia()) return Desfecho::Ignorada;
    if (a.aparado() == "lista") return linha.lista("Linha " + std::to_string(linha.numero()) + ": listada");
    if (a.aparado() == "conta") {
        std::string codigos;
        // A query makes the inserts waiting in the batch go to the database first, so it sees
        // them, and this is where a waiting insert that is refused comes to light.
        form.QVerifica.open("select COD_CNT from GR_CONTRIBUINTES order by COD_CNT", {});
        for (; !form.QVerifica.eof(); form.QVerifica.next())
            codigos += (codigos.empty() ? "" : ",") + form.QVerifica.asString("COD_CNT");
        return linha.lista("códigos: " + codigos);
    }
    insereContribuinte(form, a.aparado(), b.texto());
    // Thrown after the insert on purpose: a row that failed before writing would leave nothing to
    // undo.
    if (a.aparado() == "erro") throw std::runtime_error("falhou depois de gravar");
    return Desfecho::Aplicada;
}

// Shared by the routines below, which differ in who opens and commits the transaction and not in
// what a row does.
void percorre(TFPrincipal& form, const std::string& nomearq) {
    const auto planilha = form.AbrePlanilha(nomearq);
    form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) { return gravaLinha(form, linha); });
}

// Registered in the catalogue when the program starts. The names begin with Teste so that the
// catalogue test at the end can leave them out of its count.
const principal::RegistraRotina porLinha{{
    .nome = "TestePorLinha",
    .linhas = {1, 4},
    .transacao = Transacao::PorLinha,
    .descricao = "grava uma linha por vez",
    .comPlanilha = &percorre,
}};

const principal::RegistraRotina propria{{
    .nome = "TestePropria",
    .linhas = {1, 4},
    .transacao = Transacao::Propria,
    .descricao = "grava tudo em uma transação",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            // The routine owns the transaction: if a row throws, control never reaches the
            // confirmation and the earlier rows are lost with it.
            form.IniciaTransacao();
            percorre(form, nomearq);
            form.ConfirmaTransacao();
        },
}};

const principal::RegistraRotina esqueceConfirmar{{
    .nome = "TesteEsqueceConfirmar",
    .linhas = {1, 4},
    .transacao = Transacao::Propria,
    .descricao = "inicia uma transação e não a confirma",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            // Ends normally with the transaction still open, which the run must notice by itself
            // as no exception tells it.
            form.IniciaTransacao();
            percorre(form, nomearq);
        },
}};

// Reads A and B, then converts A (an integer), B (a date) or C (an amount), as column D says.
const principal::RegistraRotina converte{{
    .nome = "TesteConverte",
    .linhas = {1, 2},
    .descricao = "converte células",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            const auto planilha = form.AbrePlanilha(nomearq);
            form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) {
                // A, B and C are read before any is converted, so the last cell read is never the
                // one that fails. An error message that blamed the latest cell would be wrong.
                const Celula a = linha.celula("A");
                const Celula b = linha.celula("B");
                const Celula c = linha.celula("C");
                const std::string qual = linha.celula("D").aparado();
                // The converted values are thrown away; the tests look at the error alone.
                if (qual == "A") a.inteiro();
                if (qual == "B") b.data();
                if (qual == "C") c.quantia();
                return Desfecho::Ignorada;
            });
        },
}};

// Inserts A with a suffix as the code (twenty characters at most), then reads B: the insert waits
// in the batch while the row reads on.
const principal::RegistraRotina gravaELe{{
    .nome = "TesteGravaELe",
    .linhas = {1, 1},
    .transacao = Transacao::PorLinha,
    .descricao = "grava e depois lê",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            const auto planilha = form.AbrePlanilha(nomearq);
            form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) {
                // The suffix makes the code differ from the cell: 20 characters in A become 22,
                // over the column's limit, though A alone would fit.
                insereContribuinte(form, linha.celula("A").aparado() + "-X", "nome");
                // Read after the insert and not used: it puts a later cell in view when the
                // delayed error arrives.
                linha.celula("B");
                return Desfecho::Aplicada;
            });
        },
}};

const principal::RegistraRotina semPlanilha{{
    .nome = "TesteSemPlanilha",
    .descricao = "percorre itens",
    .semPlanilha =
        [](TFPrincipal& form) {
            // Without a workbook each item number plays the part of a row number, and each
            // ExecutaItem call is one unit.
            for (int i = 1; i <= 3; ++i)
                form.ExecutaItem(i, [&] {
                    insereContribuinte(form, "00000000" + std::to_string(i), "Item");
                    return Desfecho::Aplicada;
                });
        },
}};

// Looks up the name of code A, read ahead of the rows: a row whose code has a name lists it; one
// whose code has none inserts it with name B, and throws after that when B is "erro".
constexpr const char* kNomeDoCodigo =
    "select NOME_CNT from GR_CONTRIBUINTES where COD_EMP_CNT = 1 and COD_CNT = ?";
const principal::RegistraRotina leAntes{{
    .nome = "TesteLeAntes",
    .linhas = {1, 3},
    .descricao = "lê adiante o nome de cada código",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            const auto planilha = form.AbrePlanilha(nomearq);
            // Declares the queries the walk will make, so their answers can be fetched for several
            // rows at once. The query text is the same constant the row uses, which lets the two
            // be matched.
            const principal::ReadAheadDeclaration antecipada{
                .consultas = {{kNomeDoCodigo}},
                .pede =
                    [](principal::ReadAheadWindow& janela) {
                        // Asks once for each row in the window, using the text of column A as the
                        // parameter.
                        for (int r = janela.primeira(); r <= janela.ultima(); ++r)
                            janela.pede(kNomeDoCodigo, {janela.texto("A", r)});
                    },
            };
            form.PercorrePlanilha(
                planilha,
                [&](LinhaPlanilha& linha) {
                    const std::string codigo = linha.celula("A").aparado();
                    const std::string nome = linha.celula("B").aparado();
                    // Written like an ordinary query: the row does not know whether the answer was
                    // read ahead. It must be the same as the database would give at this moment,
                    // inserts of earlier rows included.
                    form.QVerifica.open(kNomeDoCodigo, {codigo});
                    if (!form.QVerifica.isEmpty())
                        return linha.lista(codigo + ": " + form.QVerifica.asString("NOME_CNT"));
                    insereContribuinte(form, codigo, nome);
                    // As in gravaLinha, the failure comes after the write, so an answer based on
                    // that write would be stale once the row is undone.
                    if (nome == "erro") throw std::runtime_error("falhou depois de gravar");
                    return Desfecho::Aplicada;
                },
                &antecipada);
        },
}};

// Each test builds a small workbook from cell and value pairs, runs a routine by name and looks at
// the summary, the display and the codes left in the table.
class Execucao : public testsupport::FormFixture {
  protected:
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "p.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
    std::vector<std::string> codigos() {
        return coluna("select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT");
    }
};

TEST_F(Execucao, ARowThatReturnsIsCommittedAndOneThatThrowsIsUndoneWithEarlierRowsKept) {
    // Row 4 is valid but lies after the failure, so c4 must not appear.
    const auto resumo =
        executa("TestePorLinha", planilha({{"A1", "c1"}, {"A2", "lista"}, {"A3", "erro"}, {"A4", "c4"}}));
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(codigos(), std::vector<std::string>{"c1"});  // row 3 wrote, then threw: nothing of it stays
    EXPECT_EQ(resumo.linhasAplicadas, 1u);
    EXPECT_EQ(resumo.linhasListadas, 1u);
    EXPECT_EQ(resumo.ultimaLinha, 3);
    ASSERT_EQ(display.errors().size(), 1u);
    // The failure has nothing to do with a cell's text, so the message gives the row and names no
    // cell.
    EXPECT_EQ(display.errors()[0], "TestePorLinha: Linha 3: falhou depois de gravar");
    EXPECT_FALSE(form.Conexao.inTransaction());
}

TEST_F(Execucao, RowsShowTheirNumberAndProgressAndAreCountedByOutcome) {
    // A2 is left out, so row 2 is blank and counts as ignored: 2 applied + 1 ignored + 1 listed =
    // 4 read.
    const auto resumo = executa("TestePorLinha", planilha({{"A1", "c1"}, {"A3", "lista"}, {"A4", "c4"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(codigos(), (std::vector<std::string>{"c1", "c4"}));
    EXPECT_EQ(resumo.linhasLidas, 4u);
    EXPECT_EQ(resumo.linhasAplicadas, 2u);
    EXPECT_EQ(resumo.linhasIgnoradas, 1u);
    EXPECT_EQ(resumo.linhasListadas, 1u);
    // One repaint for each row, ignored and listed ones too.
    EXPECT_EQ(display.repaints["Label1"], 4);
    EXPECT_EQ(form.Label1.Caption(), "4");
    ASSERT_EQ(display.progresso.size(), 4u);
    EXPECT_EQ(display.progresso.back().linha, 4);
    EXPECT_EQ(display.progresso.back().ultima, 4);
}

TEST_F(Execucao, AnOwnTransactionIsAllOrNothing) {
    // c1 was written without trouble, yet goes too, since both rows share one transaction.
    auto resumo = executa("TestePropria", planilha({{"A1", "c1"}, {"A2", "erro"}}));
    EXPECT_FALSE(resumo.concluida);
    EXPECT_TRUE(codigos().empty());

    resumo = executa("TestePropria", planilha({{"A1", "c1"}, {"A2", "c2"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(codigos(), (std::vector<std::string>{"c1", "c2"}));
    EXPECT_FALSE(form.Conexao.inTransaction());
}

TEST_F(Execucao, AnOwnTransactionLeftOpenIsRolledBackWithAnErrorAndNoLaterRunCommitsIt) {
    // The row itself succeeds; the run fails because of the open transaction alone.
    const auto resumo = executa("TesteEsqueceConfirmar", planilha({{"A1", "c1"}}));
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_NE(display.errors()[0].find("transação ainda aberta"), std::string::npos) << display.errors()[0];
    EXPECT_FALSE(form.Conexao.inTransaction());

    // A second run on the same connection would commit c1 along with c2 if the first transaction
    // had survived.
    ASSERT_TRUE(executa("TestePorLinha", planilha({{"A1", "c2"}})).concluida);
    EXPECT_EQ(codigos(), std::vector<std::string>{"c2"});
}

TEST_F(Execucao, ARoutineThatCommitsRowByRowCannotStartATransaction) {
    // Run directly and not registered, so it stays out of the catalogue. Its rows commit one by
    // one, and a transaction of its own would put several under one commit.
    const principal::Rotina rotina{.nome = "TesteIndevida",
                                   .transacao = Transacao::PorLinha,
                                   .semPlanilha = [](TFPrincipal& f) { f.IniciaTransacao(); }};
    EXPECT_FALSE(form.Executa(rotina).concluida);
    EXPECT_FALSE(form.Conexao.inTransaction());
}

TEST_F(Execucao, ADryRunWritesNothingInEitherMode) {
    for (const char* rotina : {"TestePorLinha", "TestePropria"}) {
        const auto resumo = executa(rotina, planilha({{"A1", "c1"}, {"A2", "c2"}}), /*simulacao=*/true);
        ASSERT_TRUE(resumo.concluida) << rotina << ": " << resumo.erro;
        // The rows are counted as applied although nothing stays: the count tells what a real run
        // would do.
        EXPECT_EQ(resumo.linhasAplicadas, 2u) << rotina;
        EXPECT_TRUE(codigos().empty()) << rotina;
        EXPECT_FALSE(form.Conexao.inTransaction()) << rotina;
    }
}

// A dry run goes on past the rows that fail, each undone alone: row 2, whose insert (of the code
// row 1 inserted) waited in the batch with the inserts of rows 1 and 3 and is refused when row 4
// reads; rows 1 and 3 stay in the dry run's transaction, as row 4 sees.
TEST_F(Execucao, ADryRunUndoesEachFailingRowAloneAndGoesOn) {
    for (const char* rotina : {"TestePorLinha", "TestePropria"}) {
        SCOPED_TRACE(rotina);
        // Four rows with four outcomes to tell apart: c1 goes in, c1 again breaks the primary key,
        // c3 goes in, and conta lists what the transaction holds.
        const auto resumo =
            executa(rotina, planilha({{"A1", "c1"}, {"A2", "c1"}, {"A3", "c3"}, {"A4", "conta"}}),
                    /*simulacao=*/true);
        ASSERT_TRUE(resumo.concluida) << resumo.erro;
        EXPECT_EQ(resumo.linhasComErro, 1u);
        EXPECT_EQ(resumo.linhasAplicadas, 2u);
        EXPECT_TRUE(display.errors().empty());  // no error box: the summary tells
        const auto& registros = form.UltimoRelatorio().registros;
        ASSERT_EQ(registros.size(), 4u);
        // The two routines differ in what a real run would leave behind: row by row, c1 would
        // stay; in one transaction, nothing would.
        const bool tudoOuNada = std::string(rotina) == "TestePropria";
        EXPECT_EQ(registros[0].situacao, principal::Situacao::SeriaAplicada);
        // Row 1 comes before the failure, so it gets a remark only when a real run would take it
        // back as well.
        EXPECT_EQ(registros[0].mensagem,
                  tudoOuNada ? "seria aplicada; a execução real a desfaria ao parar na linha 2" : "");
        EXPECT_EQ(registros[1].situacao, principal::Situacao::Falhou);
        // Searching from position 0 and expecting 0 checks that the message starts with this text.
        // The error belongs to row 2, though it surfaced while row 4 was reading.
        EXPECT_EQ(registros[1].mensagem.rfind(std::string(rotina) + ": Linha 2: violation of PRIMARY", 0), 0u)
            << registros[1].mensagem;
        EXPECT_NE(registros[1].mensagem.find("PK_GR_CONTRIBUINTES"), std::string::npos)
            << registros[1].mensagem;
        const std::string pararia =
            std::string("a execução real pararia na linha 2") + (tudoOuNada ? " e desfaria tudo" : "");
        EXPECT_EQ(registros[2].situacao, principal::Situacao::SeriaAplicada);
        EXPECT_EQ(registros[2].mensagem, "seria aplicada; " + pararia);
        EXPECT_EQ(registros[3].situacao, principal::Situacao::Listada);
        // c1 appears once and c3 is there: the undo took back the second c1 and nothing else. The
        // remark on the real run comes before the row's own text.
        EXPECT_EQ(registros[3].mensagem, pararia + " | códigos: c1,c3");
        EXPECT_TRUE(codigos().empty());
        EXPECT_FALSE(form.Conexao.inTransaction());
        const auto texto = principal::textoDoResumo(resumo, form.UltimoRelatorio());
        EXPECT_EQ(texto.resultado,
                  std::string(rotina) + " concluída; 1 linha falharia (simulação: nada foi gravado)");
        EXPECT_NE(texto.detalhes.at(0).find("  falhariam: 1  "), std::string::npos) << texto.detalhes[0];
        // Rows that failed are named by number in the details, since no error box was shown for
        // them.
        EXPECT_EQ(texto.detalhes.at(1), "com erro: linha 2");
        EXPECT_EQ(texto.detalhes.at(2), pararia);
    }
    // A real run stops at the first, as before.
    const auto real = executa("TestePorLinha", planilha({{"A1", "c1"}, {"A2", "c1"}, {"A3", "c3"}}));
    EXPECT_FALSE(real.concluida);
    EXPECT_EQ(real.linhasComErro, 1u);
    EXPECT_EQ(codigos(), std::vector<std::string>{"c1"});
}

// The answers read ahead after a row a dry run undid are the database's: row 1 inserted c1 and
// failed, so row 2 finds no c1 and inserts it; row 3 finds row 2's.
TEST_F(Execucao, ADryRunReadsAheadWhatTheDatabaseHoldsAfterAnUndoneRow) {
    // Read-ahead is switched on explicitly, so the test does not depend on the default setting.
    auto configuracao = form.configuracao();
    configuracao.conexao.readAhead = banco::ConnectionSettings::ReadAhead::On;
    form.setConfiguracao(configuracao);
    // The three rows share the code c1, so the right answer changes from row to row: none, none
    // again after the undo, then n2.
    const auto resumo = executa(
        "TesteLeAntes", planilha({{"A1", "c1"}, {"B1", "erro"}, {"A2", "c1"}, {"B2", "n2"}, {"A3", "c1"}}),
        /*simulacao=*/true);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    const auto& registros = form.UltimoRelatorio().registros;
    ASSERT_EQ(registros.size(), 3u);
    EXPECT_EQ(registros[0].situacao, principal::Situacao::Falhou);
    EXPECT_EQ(registros[1].situacao, principal::Situacao::SeriaAplicada);
    // Row 3 finds the name row 2 gave. Seeing erro here would mean that the undone insert still
    // answered.
    EXPECT_EQ(registros[2].mensagem, "a execução real pararia na linha 1 | c1: n2");
    // At least one answer really came from the read-ahead; without this the test could pass on
    // plain queries alone.
    EXPECT_GT(form.Conexao.readAhead().served(), 0u);
    EXPECT_TRUE(codigos().empty());
}

// What a dry run cannot go on past: a request to stop between rows, and a failure of the step
// before the rows (nothing after it would mean anything).
TEST_F(Execucao, ADryRunStillStopsWhenAskedToAndWhenTheStepBeforeTheRowsFails) {
    int linhas = 0;
    principal::OpcoesExecucao opcoes;
    opcoes.simulacao = true;
    // Asked between rows. It stays 0 until three rows have run, so the walk stops before the
    // fourth although the range goes up to 5.
    opcoes.pedidoDeParada = [&] { return linhas == 3 ? banco::kCancelamento : 0; };
    const principal::Rotina paraNaQuarta{
        .nome = "TesteSimulacaoCancelada",
        .linhas = {1, 5},
        .comPlanilha =
            [&](TFPrincipal& f, const std::string& nomearq) {
                const auto p = f.AbrePlanilha(nomearq);
                f.PercorrePlanilha(p, [&](LinhaPlanilha& linha) {
                    ++linhas;
                    return gravaLinha(f, linha);
                });
            },
    };
    // Rows 1 and 3 fail and are passed over, which shows that the stop comes from the request and
    // not from an error.
    auto resumo =
        form.Executa(paraNaQuarta, planilha({{"A1", "erro"}, {"A2", "c2"}, {"A3", "erro"}}), opcoes);
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(resumo.sinal, banco::kCancelamento);
    EXPECT_EQ(linhas, 3);
    EXPECT_EQ(resumo.linhasComErro, 2u);
    std::vector<principal::Situacao> situacoes;
    for (const auto& registro : form.UltimoRelatorio().registros) situacoes.push_back(registro.situacao);
    using S = principal::Situacao;
    // One record for each of the three rows walked, then two that tell the walk did not reach its
    // end.
    EXPECT_EQ(situacoes,
              (std::vector<S>{S::Falhou, S::SeriaAplicada, S::Falhou, S::NaoAlcancada, S::Interrompida}));
    EXPECT_TRUE(codigos().empty());
    EXPECT_FALSE(form.Conexao.inTransaction());

    // Both routines share this counter by reference, so it must start again for the check that no
    // row ran.
    linhas = 0;
    const principal::Rotina passoFalha{
        .nome = "TesteSimulacaoPassoFalha",
        .linhas = {1, 2},
        .comPlanilha =
            [&](TFPrincipal& f, const std::string& nomearq) {
                const auto p = f.AbrePlanilha(nomearq);
                // The step writes before it throws, so the empty table below proves that its
                // insert was undone too.
                f.AntesDasLinhas([&] {
                    insereContribuinte(f, "antes", "x");
                    throw std::runtime_error("o passo falhou");
                });
                f.PercorrePlanilha(p, [&](LinhaPlanilha& linha) {
                    ++linhas;
                    return gravaLinha(f, linha);
                });
            },
        .antesDasLinhas = {"insere um código"},
    };
    resumo = form.Executa(passoFalha, planilha({{"A1", "c1"}}), /*simulacao=*/true);
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(linhas, 0);
    // The message places the failure before the rows and gives no row number.
    EXPECT_NE(resumo.erro.find("antes das linhas: o passo falhou"), std::string::npos) << resumo.erro;
    EXPECT_TRUE(codigos().empty());
}

TEST_F(Execucao, AConversionErrorNamesTheCellWhoseTextFailed) {
    struct Caso {
        const char* qual;
        const char* esperado;
        const char* exemplo;  // after the conversion's own words, a valid value in Portuguese
    };
    // One workbook with three bad values; column D picks which is converted. 12x has a letter
    // after the digits, and February has no 31st day.
    for (const Caso& caso :
         {Caso{"A", "TesteConverte: Linha 1, célula A1 (\"12x\"): ''12x'' is not a valid integer value",
               ": o valor deve ser um número inteiro, como 42"},
          Caso{"B", "TesteConverte: Linha 1, célula B1 (\"31/02/2024\")",
               ": o valor deve ser uma data, como 31/12/2024"},
          Caso{"C", "TesteConverte: Linha 1, célula C1 (\"1.234,5\")", ""}}) {
        // The display keeps its events from one run to the next; without clearing, the count of
        // one error would fail at the second case.
        display.events.clear();
        // A is converted after B and C were read: the message must still name A.
        executa("TesteConverte",
                planilha({{"A1", "12x"}, {"B1", "31/02/2024"}, {"C1", "1.234,5"}, {"D1", caso.qual}}));
        ASSERT_EQ(display.errors().size(), 1u) << caso.qual;
        EXPECT_EQ(display.errors()[0].rfind(caso.esperado, 0), 0u) << display.errors()[0];
        EXPECT_TRUE(display.errors()[0].ends_with(caso.exemplo)) << display.errors()[0];
    }
}

// A write that waited in the batch and failed is matched only against the cells read before it:
// B, read after the insert and too long for the code, was not written; A fits, the code made of it
// does not. No cell is named.
TEST_F(Execucao, ARefusedValueIsLookedForInTheCellsReadBeforeItsWrite) {
    // A fills the 20 characters allowed and B, with 30, does not fit. The code written is A plus
    // the suffix, 22 characters, so B would be a tempting but wrong cell to blame.
    const std::string a(20, 'a'), b(30, 'b');
    const auto resumo = executa("TesteGravaELe", planilha({{"A1", a}, {"B1", b}}));
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    // The colon right after the row number shows that no cell was named.
    EXPECT_EQ(erro.rfind("TesteGravaELe: Linha 1: ", 0), 0u) << erro;
    EXPECT_NE(erro.find("string right truncation"), std::string::npos) << erro;
    EXPECT_TRUE(codigos().empty());
}

TEST_F(Execucao, ACharacterOutsideWin1252StopsTheRowNamingItsCell) {
    const auto resumo =
        executa("TestePorLinha", planilha({{"A1", "c1"}, {"B1", "Ação"}, {"A2", "c2"}, {"B2", "seta → x"}}));
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_EQ(erro.rfind("TestePorLinha: Linha 2, célula B2 (\"seta → x\"): ", 0), 0u) << erro;
    EXPECT_NE(erro.find("U+2192"), std::string::npos) << erro;
    // Row 1 was committed before row 2 failed, and its accented name reads back unchanged.
    EXPECT_EQ(codigos(), std::vector<std::string>{"c1"});
    EXPECT_EQ(valor("select NOME_CNT V from GR_CONTRIBUINTES"), "Ação");
}

TEST_F(Execucao, AnInterruptRequestStopsBetweenRowsKeepingTheRowsBefore) {
    // The interrupt request is global to the process. The destructor clears it even when an ASSERT
    // leaves the test early, so it cannot stop the tests that follow.
    struct Limpa {
        ~Limpa() { platform::clearInterrupt(); }
    } limpa;
    const principal::Rotina rotina{.nome = "TesteInterrompida", .semPlanilha = [](TFPrincipal& f) {
                                       for (int i = 1; i <= 3; ++i)
                                           f.ExecutaItem(i, [&] {
                                               insereContribuinte(f, "c" + std::to_string(i), "x");
                                               // Raised inside item 2, after its insert. The item
                                               // still finishes and is committed; the request takes
                                               // effect when item 3 is about to start.
                                               if (i == 2) platform::requestInterrupt(15);
                                               return Desfecho::Aplicada;
                                           });
                                   }};
    const auto resumo = form.Executa(rotina);
    EXPECT_FALSE(resumo.concluida);
    // The summary carries the number given to requestInterrupt, so a caller can tell an
    // interruption from an ordinary failure.
    EXPECT_EQ(resumo.sinal, 15);
    EXPECT_EQ(codigos(), (std::vector<std::string>{"c1", "c2"}));
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_NE(display.errors()[0].find("interrompida"), std::string::npos) << display.errors()[0];
}

// Items of a walk without a workbook, in a dry run: the one that fails is listed, the others go on.
TEST_F(Execucao, ADryRunGoesOnPastAnItemThatFails) {
    const principal::Rotina rotina{.nome = "TesteItensSimulados", .semPlanilha = [](TFPrincipal& f) {
                                       for (int i = 1; i <= 3; ++i)
                                           f.ExecutaItem(i, [&] {
                                               insereContribuinte(f, "c" + std::to_string(i), "x");
                                               // Item 2 has already inserted its code, so it has to
                                               // be undone alone while items 1 and 3 remain
                                               // counted.
                                               if (i == 2) throw std::runtime_error("item ruim");
                                               return Desfecho::Aplicada;
                                           });
                                   }};
    const auto resumo = form.Executa(rotina, {}, /*simulacao=*/true);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(resumo.linhasComErro, 1u);
    const auto& registros = form.UltimoRelatorio().registros;
    ASSERT_EQ(registros.size(), 3u);
    EXPECT_EQ(registros[1].mensagem, "TesteItensSimulados: Linha 2: item ruim");
    // A walk without a workbook speaks of an item here, where one over a workbook speaks of a row.
    EXPECT_EQ(registros[2].mensagem, "seria aplicada; a execução real pararia no item 2");
    const auto texto = principal::textoDoResumo(resumo, form.UltimoRelatorio());
    EXPECT_EQ(texto.detalhes.back(), "a execução real pararia no item 2");
    EXPECT_TRUE(codigos().empty());
}

TEST_F(Execucao, ItemsOfAWalkWithoutAWorkbookAreUnitsToo) {
    // Three items, three commits: the routine opens no transaction itself.
    const auto resumo = executa("TesteSemPlanilha");
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(resumo.linhasAplicadas, 3u);
    EXPECT_EQ(codigos().size(), 3u);
}

TEST(Catalogo, NamesAreUniqueWithoutRegardToCaseAndRowRangesAreSane) {
    std::set<std::string> nomes;
    for (const auto& rotina : principal::catalogo()) {
        // The insertion reports false when the name is already in the set. Names are put in upper
        // case first, so two that differ only in case count as the same.
        EXPECT_TRUE(nomes.insert(funcoes::UpperCaseAscii(rotina.nome)).second) << rotina.nome << " twice";
        EXPECT_FALSE(rotina.descricao.empty()) << rotina.nome;
        // A routine that reads a workbook needs a range starting at row 1 or later and holding at
        // least one row.
        if (rotina.disponivel() && rotina.lePlanilha()) {
            EXPECT_GE(rotina.linhas.primeira, 1) << rotina.nome;
            EXPECT_GE(rotina.linhas.ultima, rotina.linhas.primeira) << rotina.nome;
        }
        if (rotina.disponivel() && !rotina.lePlanilha()) {
            // A range on a routine that reads no workbook would have no meaning, so the total must
            // be 0.
            EXPECT_EQ(rotina.linhas.total(), 0) << rotina.nome;
        }
    }
    // The form's 32 operations, and the routines of this test.
    std::size_t doFormulario = 0;
    for (const auto& rotina : principal::catalogo()) {
        // Skips the routines registered by the tests, told apart by their prefix alone. A form
        // routine named that way would escape the count.
        if (rotina.nome.rfind("Teste", 0) == 0) continue;
        ++doFormulario;
        EXPECT_TRUE(rotina.disponivel()) << rotina.nome;
    }
    // An exact number, so adding or removing a routine of the form fails here until the figure is
    // changed too.
    EXPECT_EQ(doFormulario, 31u);  // every operation but the history writer
}

}  // namespace
