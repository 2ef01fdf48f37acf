// Resuming a run: stopped at any row (by an error or an interrupt) and resumed from the row its
// message names, a routine leaves the database as one run that was never stopped; a routine for
// which that cannot hold refuses to resume and says why.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "planilha/Planilha.h"
#include "platform/Interrupt.h"
#include "principal/TFPrincipal.h"
#include "support/RecordingDisplay.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"
#include "support/database/DatabaseContents.h"
#include "support/database/TestDatabase.h"

namespace {

using principal::Celula;
using principal::Desfecho;
using principal::LinhaPlanilha;
using principal::OpcoesExecucao;
using principal::ResumoExecucao;
using principal::TFPrincipal;
using principal::Transacao;

// The row at which the routines of this file ask the run to stop, as Ctrl-C or SIGTERM would
// during that row (0: none).
int interrompeNaLinha = 0;

// Each row inserts the code of column A (with B) into LI_CNAE; "erro" fails after inserting.
Desfecho insereCodigo(TFPrincipal& form, LinhaPlanilha& linha) {
    // The request is made before the row does its work and nothing here returns early, so the row
    // still inserts its code. The tests count on this: a run interrupted at row 5 is expected to
    // have row 5 written and to go on from row 6.
    if (linha.numero() == interrompeNaLinha) platform::requestInterrupt(SIGTERM);
    const Celula a = linha.celula("A");
    const Celula b = linha.celula("B");
    // Row 4 of the workbook `correta` has no cell in A and leaves here. It writes nothing but
    // still counts as a row dealt with, so a run interrupted there goes on from row 5.
    if (a.vazia()) return Desfecho::Ignorada;
    form.QVerifica.execute(
        "insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, ?, ?, 'N')",
        {a.aparado(), b.aparado()});
    // The throw comes after the insert so that the failing row has a write to undo. Thrown before
    // it, a row that was rolled back would look the same as one that never wrote.
    if (a.aparado() == "erro") throw std::runtime_error("erro plantado");
    return Desfecho::Aplicada;
}

// No row limits are passed on here: the walk takes them from the routine's declaration and the
// options given to Executa. That is why two routines can share this function.
void percorre(TFPrincipal& form, const std::string& nomearq) {
    const auto planilha = form.AbrePlanilha(nomearq);
    form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) { return insereCodigo(form, linha); });
}

// The delete goes through AntesDasLinhas instead of running directly because a resumed run must
// not repeat it. After an error in row 4, rows 2 and 3 are already written; clearing the table
// again on resuming from row 4 would lose them.
void esvaziaCodigos(TFPrincipal& form) {
    form.AntesDasLinhas([&] { form.QVerifica.execute("delete from LI_CNAE", {}); });
}

// Both ends are included, so a whole run reads six rows. The expected counts below are worked out
// from these two values, and the workbooks of the fixture are laid out to fit them.
constexpr principal::Linhas kLinhas{2, 7};

// Constructing the object is what registers the routine, and encontraRotina then finds it by name.
// The "Teste" prefix matters: tests that go through the whole catalogue skip the names that start
// with it.
const principal::RegistraRotina porLinha{{
    .nome = "TesteRetomaPorLinha",
    .linhas = kLinhas,
    .transacao = Transacao::PorLinha,
    .descricao = "uma linha por unidade",
    .comPlanilha = &percorre,
}};

// Differs from the routine above in one thing, the clearing of the table before the rows. The
// 'velho' row that Banco inserts is gone after this routine and kept by the other, so each needs
// its own reference contents.
const principal::RegistraRotina comLimpeza{{
    .nome = "TesteRetomaComLimpeza",
    .linhas = kLinhas,
    .transacao = Transacao::PorLinha,
    .descricao = "esvazia a tabela antes das linhas",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            const auto planilha = form.AbrePlanilha(nomearq);
            // The clearing comes after the workbook is opened, so an exception while opening it
            // leaves the old codes in place.
            esvaziaCodigos(form);
            form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) { return insereCodigo(form, linha); });
        },
}};

const principal::RegistraRotina tudoOuNada{{
    .nome = "TesteRetomaTudoOuNada",
    .linhas = kLinhas,
    .transacao = Transacao::Propria,
    .descricao = "uma transação para tudo",
    .comPlanilha =
        [](TFPrincipal& form, const std::string& nomearq) {
            const auto planilha = form.AbrePlanilha(nomearq);
            // The transaction starts before the clearing, so the delete and every insert stand or
            // fall together. A run stopped at row 4 has to bring back the 'velho' row as well as
            // drop the new codes.
            form.IniciaTransacao();
            esvaziaCodigos(form);
            form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) { return insereCodigo(form, linha); });
            form.ConfirmaTransacao();
        },
}};

// The operation is the same `percorre` that TesteRetomaPorLinha uses. The text in naoRetomavel is
// the one thing that makes this routine refuse, which shows that the refusal comes from the
// declaration and not from what the rows do.
const principal::RegistraRotina comEstado{{
    .nome = "TesteRetomaComEstado",
    .linhas = kLinhas,
    .transacao = Transacao::PorLinha,
    .descricao = "cada linha depende das anteriores",
    .comPlanilha = &percorre,
    .naoRetomavel = "cada linha numera o seu código a partir das linhas anteriores",
}};

// A form on a database of its own, filled alike.
struct Banco {
    // The 'velho' row is there before any run, so a table that was cleared, one that was not and
    // one whose clearing was undone all end up different.
    Banco() {
        form.FormCreate();
        helper.execute("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA) values (1, 'velho', 'x')");
    }
    // `rotina` must name a registered routine: encontraRotina returns null for an unknown name,
    // and the result is dereferenced at once.
    ResumoExecucao executa(const std::string& rotina, const std::filesystem::path& planilha,
                           OpcoesExecucao opcoes = {}) {
        return form.Executa(*principal::encontraRotina(rotina), planilha.string(), opcoes);
    }
    // Reads through the connection of `helper`, not the form's, so it shows what the form has
    // committed and not what is still pending in a transaction.
    testsupport::DatabaseContents conteudo() { return testsupport::databaseContents(helper); }

    // The order of these members matters. `form` is built from `display` and `db`, and `helper`
    // from `db`; destruction runs the other way, so both users of the database go before it does.
    testsupport::TestDatabase db;
    testsupport::RecordingDisplay display;
    TFPrincipal form{display, {db.settings()}};
    testsupport::TestConnection helper{db.path()};
};

// Erro runs a workbook with a planted bad row; Sinal runs the good workbook and asks for an
// interrupt during the row.
enum class Parada { Erro, Sinal };

class Retomada : public ::testing::Test {
  protected:
    Retomada() {
        // Rows 2 to 7: five codes and an empty row.
        const std::vector<std::pair<std::string, std::string>> linhas{
            {"A1", "Código"}, {"A2", "a"}, {"B2", "A"}, {"A3", "b"}, {"A5", "d"}, {"A6", "e"}, {"A7", "f"}};
        // A1 lies above the first row of kLinhas and is not inserted. The codes that reach the
        // table are a, b, d, e and f.
        testsupport::writeWorkbook(correta, linhas);
    }
    // `parada` already resets both after an interrupted run. This also covers a run that throws
    // out of it, as a request left pending would stop the first run of the next test.
    ~Retomada() override {
        interrompeNaLinha = 0;
        platform::clearInterrupt();
    }

    // The workbook with the row `linha` failing.
    std::filesystem::path comErroNaLinha(int linha) {
        // The row number is part of the name, so workbooks made for different rows in one test do
        // not overwrite each other.
        const auto path = dir / ("erro" + std::to_string(linha) + ".xlsx");
        // The other rows repeat those of `correta`, so what is written before the stop matches the
        // reference. The planted cell comes last because its address may already be listed: for
        // row 5, A5 is first "d" and then "erro", and the later value has to win.
        testsupport::writeWorkbook(path, {{"A2", "a"},
                                          {"B2", "A"},
                                          {"A3", "b"},
                                          {"A5", "d"},
                                          {"A6", "e"},
                                          {"A7", "f"},
                                          {"A" + std::to_string(linha), "erro"}});
        return path;
    }

    // Runs the routine stopped at `linha`; returns what the run said.
    ResumoExecucao parada(Banco& banco, const std::string& rotina, Parada como, int linha) {
        // The row and the request are both reset before returning, because the caller goes on to
        // resume on the same form and a pending request would stop that run too.
        if (como == Parada::Sinal) {
            interrompeNaLinha = linha;
            auto resumo = banco.executa(rotina, correta);
            interrompeNaLinha = 0;
            platform::clearInterrupt();
            return resumo;
        }
        return banco.executa(rotina, comErroNaLinha(linha));
    }

    testsupport::TempDir dir;
    std::filesystem::path correta = dir / "correta.xlsx";
};

// Each routine is stopped in two ways at four rows: the first, the one that is empty in `correta`,
// one in the middle and the last. Each case has a new database, so none builds on the rows of
// another.
TEST_F(Retomada, StoppedAnywhereAndResumedFromTheRowItNamesTheDatabaseEqualsOneRun) {
    for (const char* rotina : {"TesteRetomaPorLinha", "TesteRetomaComLimpeza"}) {
        Banco referencia;
        ASSERT_TRUE(referencia.executa(rotina, correta).concluida);
        const auto esperado = referencia.conteudo();

        for (Parada como : {Parada::Erro, Parada::Sinal}) {
            for (int linha : {2, 4, 5, 7}) {
                SCOPED_TRACE(fmt::format("{}, {} na linha {}", rotina,
                                         como == Parada::Erro ? "erro" : "sinal", linha));
                Banco banco;
                const auto resumo = parada(banco, rotina, como, linha);
                if (como == Parada::Sinal && linha == kLinhas.ultima) {
                    // Asked to stop during the last row: there is nothing left to stop before.
                    EXPECT_TRUE(resumo.concluida) << resumo.erro;
                    EXPECT_EQ(testsupport::contentDifferences(esperado, banco.conteudo()), "");
                    continue;
                }
                ASSERT_FALSE(resumo.concluida);
                // An error undoes its row; an interrupt lets the row finish.
                const int ultima = como == Parada::Erro ? linha - 1 : linha;
                // An error in row 2 gives ultima = 1, which is before the first row: nothing was
                // written, so 0 is expected here while continuaDe is still 2.
                EXPECT_EQ(resumo.retomada.ultimaGravada, ultima >= kLinhas.primeira ? ultima : 0);
                EXPECT_EQ(resumo.retomada.continuaDe, ultima + 1);
                EXPECT_EQ(resumo.retomada.motivo, "");

                OpcoesExecucao opcoes;
                opcoes.deLinha = resumo.retomada.continuaDe;
                // The resumed run reads `correta` even after an error, as if the user had
                // corrected the bad row before going on.
                const auto retomada = banco.executa(rotina, correta, opcoes);
                ASSERT_TRUE(retomada.concluida) << retomada.erro;
                // Rows are counted as read even when empty. After an error in row 5, ultima is 4
                // and 7 - 4 = 3 rows remain; after one in row 2, all six are read, the empty row 4
                // among them.
                EXPECT_EQ(retomada.linhasLidas, static_cast<std::uint64_t>(kLinhas.ultima - ultima));
                EXPECT_EQ(testsupport::contentDifferences(esperado, banco.conteudo()), "");
            }
        }
    }
}

TEST_F(Retomada, ASliceEndsWhereAskedAndTheNextStartsAfterIt) {
    Banco referencia;
    ASSERT_TRUE(referencia.executa("TesteRetomaComLimpeza", correta).concluida);

    Banco banco;
    OpcoesExecucao primeira;
    primeira.ateLinha = 4;
    const auto fatia = banco.executa("TesteRetomaComLimpeza", correta, primeira);
    ASSERT_TRUE(fatia.concluida) << fatia.erro;
    // Rows 2, 3 and 4. The last is empty, yet it is counted and also becomes ultimaGravada, so the
    // next slice does not read it again.
    EXPECT_EQ(fatia.linhasLidas, 3u);
    EXPECT_EQ(fatia.retomada.ultimaGravada, 4);
    // A slice that ended where asked is complete and still names a next row, so `concluida` alone
    // does not mean that the whole workbook was done.
    EXPECT_EQ(fatia.retomada.continuaDe, 5);

    OpcoesExecucao resto;
    resto.deLinha = fatia.retomada.continuaDe;
    const auto final = banco.executa("TesteRetomaComLimpeza", correta, resto);
    ASSERT_TRUE(final.concluida) << final.erro;
    EXPECT_EQ(final.retomada.continuaDe, 0);  // nothing left
    EXPECT_EQ(testsupport::contentDifferences(referencia.conteudo(), banco.conteudo()), "");
}

TEST_F(Retomada, AnAllOrNothingRoutineWroteNothingAndRefusesToResume) {
    Banco referencia;
    ASSERT_TRUE(referencia.executa("TesteRetomaTudoOuNada", correta).concluida);

    for (Parada como : {Parada::Erro, Parada::Sinal}) {
        SCOPED_TRACE(como == Parada::Erro ? "erro" : "sinal");
        Banco banco;
        const auto antes = banco.conteudo();
        const auto resumo = parada(banco, "TesteRetomaTudoOuNada", como, 4);
        ASSERT_FALSE(resumo.concluida);
        EXPECT_EQ(testsupport::contentDifferences(antes, banco.conteudo()), "");
        EXPECT_EQ(resumo.retomada.ultimaGravada, 0);
        // The first row here means running everything again, not resuming, since nothing was kept.
        EXPECT_EQ(resumo.retomada.continuaDe, kLinhas.primeira);  // from the start
        EXPECT_NE(resumo.retomada.motivo.find("tudo ou nada"), std::string::npos) << resumo.retomada.motivo;

        OpcoesExecucao daLinha;
        daLinha.deLinha = 4;
        const std::string recusa =
            principal::recusaDasLinhas(*principal::encontraRotina("TesteRetomaTudoOuNada"), daLinha);
        EXPECT_NE(recusa.find("grava tudo ou nada"), std::string::npos) << recusa;
        // An early end is refused as well as a late start: either would commit a part of what must
        // be written as a whole.
        OpcoesExecucao fatia;
        fatia.ateLinha = 4;
        EXPECT_NE(principal::recusaDasLinhas(*principal::encontraRotina("TesteRetomaTudoOuNada"), fatia)
                      .find("ela grava tudo ou nada"),
                  std::string::npos);
        // Executa makes the same check itself and puts the text in `erro`, so a caller that did
        // not ask recusaDasLinhas first is refused too, with nothing written.
        const auto recusada = banco.executa("TesteRetomaTudoOuNada", correta, daLinha);
        EXPECT_FALSE(recusada.concluida);
        EXPECT_NE(recusada.erro.find(recusa), std::string::npos) << recusada.erro;
        EXPECT_EQ(testsupport::contentDifferences(antes, banco.conteudo()), "");

        // A whole run on the same form has to succeed after the stop and the refusal, which shows
        // that neither left a transaction open or a state that blocks it.
        ASSERT_TRUE(banco.executa("TesteRetomaTudoOuNada", correta).concluida);
        EXPECT_EQ(testsupport::contentDifferences(referencia.conteudo(), banco.conteudo()), "");
    }
}

TEST_F(Retomada, ARoutineWhoseRowsDependOnEarlierOnesRefusesToResumeAndSaysWhy) {
    Banco banco;
    const auto resumo = parada(banco, "TesteRetomaComEstado", Parada::Erro, 5);
    ASSERT_FALSE(resumo.concluida);
    EXPECT_EQ(resumo.retomada.ultimaGravada, 4);
    // Rows 2 to 4 stay written, as each was its own unit, but no row is offered to continue from.
    // A finished run also gives 0, so the value has to be read together with `concluida` and
    // `motivo`.
    EXPECT_EQ(resumo.retomada.continuaDe, 0);
    EXPECT_NE(resumo.retomada.motivo.find("cada linha numera o seu código"), std::string::npos)
        << resumo.retomada.motivo;

    const auto* rotina = principal::encontraRotina("TesteRetomaComEstado");
    OpcoesExecucao daLinha;
    daLinha.deLinha = 5;
    EXPECT_EQ(principal::recusaDasLinhas(*rotina, daLinha), std::string(resumo.retomada.motivo));
    EXPECT_FALSE(banco.executa("TesteRetomaComEstado", correta, daLinha).concluida);
    // From its first row it is a whole run again; a slice that ends early could never be
    // completed, so only a dry run may stop there.
    OpcoesExecucao doInicio;
    doInicio.deLinha = kLinhas.primeira;
    EXPECT_EQ(principal::recusaDasLinhas(*rotina, doInicio), "");
    doInicio.ateLinha = 3;
    EXPECT_NE(principal::recusaDasLinhas(*rotina, doInicio).find("não pode gravar só até a linha 3"),
              std::string::npos);
    doInicio.simulacao = true;
    EXPECT_EQ(principal::recusaDasLinhas(*rotina, doInicio), "");
}

TEST(RecusaDasLinhas, RowsOutsideTheRoutinesBoundsOrInTheWrongOrderAreRefused) {
    const auto* rotina = principal::encontraRotina("TesteRetomaPorLinha");
    // A 0 means that the bound was not asked for, so {0, 3} stands for rows 2 to 3. In {5, 4} both
    // rows are within 2 to 7 and just their order is wrong, while {5, 5} is a valid slice of one
    // row.
    struct Caso {
        int de, ate;
        const char* trecho;  // empty: accepted
    } casos[] = {
        {0, 0, ""},
        {2, 7, ""},
        {5, 5, ""},
        {0, 3, ""},
        {1, 0, "A linha inicial 1 está fora das linhas da rotina TesteRetomaPorLinha (2 a 7)"},
        {8, 0, "fora das linhas"},
        {0, 8, "A linha final 8 está fora"},
        {5, 4, "A linha inicial 5 vem depois da linha final 4"},
    };
    for (const auto& caso : casos) {
        OpcoesExecucao opcoes;
        opcoes.deLinha = caso.de;
        opcoes.ateLinha = caso.ate;
        const std::string recusa = principal::recusaDasLinhas(*rotina, opcoes);
        if (std::string(caso.trecho).empty()) {
            EXPECT_EQ(recusa, "") << caso.de << ".." << caso.ate;
        } else {
            EXPECT_NE(recusa.find(caso.trecho), std::string::npos) << recusa;
        }
    }
    // This declaration is not passed to RegistraRotina, so it stays out of the catalogue. It is
    // refused for having no workbook to walk, whatever the row asked for.
    const principal::Rotina semPlanilha{.nome = "TesteSemLinhas", .semPlanilha = [](TFPrincipal&) {}};
    OpcoesExecucao opcoes;
    opcoes.deLinha = 2;
    EXPECT_NE(principal::recusaDasLinhas(semPlanilha, opcoes).find("não percorre as linhas de uma planilha"),
              std::string::npos);
}

}  // namespace
