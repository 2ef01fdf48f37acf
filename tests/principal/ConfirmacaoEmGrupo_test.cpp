// Finished rows are committed in groups: every so many rows or milliseconds, before a message box,
// at the end and on a stop. A failing row is undone alone and the rows before it are committed.

#include <gtest/gtest.h>

#include "planilha/Planilha.h"
#include "platform/Interrupt.h"
#include "principal/TFPrincipal.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using principal::Desfecho;
using principal::LinhaPlanilha;
using principal::TFPrincipal;

// Column A: a code to insert ("erro" throws after writing; "mensagem" shows a message box); the
// row's second statement reads the count back, so that each row also sends a batch in its middle.
void grava(TFPrincipal& form, const std::string& nomearq) {
    const auto planilha = form.AbrePlanilha(nomearq);
    form.PercorrePlanilha(planilha, [&](LinhaPlanilha& linha) {
        // A row with nothing in A ends here before any statement, which is how the rows of the
        // range past the end of a short workbook pass without effect.
        const std::string codigo = linha.celula("A").aparado();
        if (codigo.empty()) return Desfecho::Ignorada;
        if (codigo == "mensagem") {
            form.ShowMessage("meio");
            return Desfecho::Ignorada;
        }
        form.QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)", {codigo});
        form.QVerifica.execute("update GR_CONTRIBUINTES set NOME_CNT = 'X' where COD_CNT = ?", {codigo});
        // Exactly one row must match: the update has to find the row's own insert, which is sent
        // but not yet committed.
        if (form.QVerifica.rowsAffected() != 1) throw std::runtime_error("a linha não se viu");
        // Nothing in the row reads this count, so the row can end with a statement still waiting,
        // after the batch that was sent in its middle.
        form.QVerifica.execute("update GR_CONTRIBUINTES set NOME_CNT = 'Y' where COD_CNT = ?", {codigo});
        // The throw comes after all three statements, so what the tests see undone is a row that
        // really wrote.
        if (codigo == "erro") throw std::runtime_error("falhou depois de gravar");
        return Desfecho::Aplicada;
    });
}

// Built at namespace scope, so the routine is registered before the tests run and executa can find
// it by name. The range covers rows 1 to 6 whatever the workbook holds.
const principal::RegistraRotina emGrupo{{
    .nome = "TesteEmGrupo",
    .linhas = {1, 6},
    .descricao = "grava linhas confirmadas em grupo",
    .comPlanilha = &grava,
}};

// Reads the database through a connection of its own when a message box shows.
class DisplayQueLe : public testsupport::RecordingDisplay {
  public:
    explicit DisplayQueLe(const testsupport::TestDatabase& db) : db_(db) {}
    // The base class records the text first, then the table is read while the box is showing. A
    // connection of its own sees committed rows only, so the list tells what was committed by
    // then. A later message replaces the list.
    void showMessage(const std::string& text) override {
        RecordingDisplay::showMessage(text);
        vistosNaMensagem =
            testsupport::column(db_, "select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT");
    }
    std::vector<std::string> vistosNaMensagem;

  private:
    // Kept by reference, so the database must outlive the display.
    const testsupport::TestDatabase& db_;
};

class ConfirmacaoEmGrupo : public ::testing::Test {
  protected:
    ConfirmacaoEmGrupo() : display(db), form(display, {db.settings()}) { form.FormCreate(); }

    // Runs the routine over a workbook whose column A is colunaA, with the commit interval written
    // as in the settings. Index 0 is row 1, so {"c1", "c2"} fills A1 and A2.
    principal::ResumoExecucao executa(const std::vector<std::string>& colunaA, const std::string& cada) {
        auto configuracao = form.configuracao();
        // Changes the interval alone in a copy of the current settings. It has to be set before
        // Executa for the run to use it.
        configuracao.conexao.commitEvery = banco::ConnectionSettings::parseCommitEvery(cada);
        form.setConfiguracao(configuracao);
        std::vector<std::pair<std::string, std::string>> celulas;
        // An empty string writes no cell, so its row stays in the range with A empty.
        for (std::size_t i = 0; i < colunaA.size(); ++i)
            if (!colunaA[i].empty()) celulas.emplace_back("A" + std::to_string(i + 1), colunaA[i]);
        const auto caminho = dir / "p.xlsx";
        testsupport::writeWorkbook(caminho, celulas);
        return form.Executa(*principal::encontraRotina("TesteEmGrupo"), caminho.string());
    }
    // Sorted by code, so the comparisons do not depend on the order in which the database returns
    // the rows.
    std::vector<std::string> codigos() {
        return testsupport::column(db, "select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT");
    }

    // The order of these members matters: display and form are built from db, and form also from
    // display. They are destroyed in reverse, the form first.
    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    DisplayQueLe display;
    TFPrincipal form;
};

TEST_F(ConfirmacaoEmGrupo, RowsAreCommittedEverySoManyRowsAndAtTheEnd) {
    struct Caso {
        const char* cada;
        std::uint64_t commits;
    };
    // Six rows are written each time. With "4 rows" one commit follows row 4 and one at the end
    // takes rows 5 and 6, so 2. With "100 rows" or a minute the limit is not reached, and only the
    // commit at the end remains.
    for (const Caso caso : {Caso{"1 row", 6}, Caso{"4 rows", 2}, Caso{"100 rows", 1}, Caso{"60000ms", 1}}) {
        SCOPED_TRACE(caso.cada);
        // Each case inserts the same six codes, which would be refused as duplicates if the
        // previous case's rows stayed.
        testsupport::execute(db, "delete from GR_CONTRIBUINTES");
        // The form and its connection serve all four cases, so the count keeps growing and only
        // the difference belongs to this run.
        const auto antes = form.Conexao.commitCount();
        const auto resumo = executa({"c1", "c2", "c3", "c4", "c5", "c6"}, caso.cada);
        ASSERT_TRUE(resumo.concluida) << resumo.erro;
        EXPECT_EQ(form.Conexao.commitCount() - antes, caso.commits);
        EXPECT_EQ(resumo.ultimaConfirmada, 6);
        EXPECT_EQ(codigos().size(), 6u);
        EXPECT_FALSE(form.Conexao.inTransaction());
    }
}

TEST_F(ConfirmacaoEmGrupo, AFailingRowIsUndoneAloneAndTheRowsBeforeItAreCommitted) {
    // With "1 row" c1 and c2 are already committed when row 3 throws. With "100 rows" they are
    // still pending, and undoing row 3 must not take them along. Both must end alike, with row 4
    // not reached.
    for (const char* cada : {"1 row", "100 rows"}) {
        SCOPED_TRACE(cada);
        testsupport::execute(db, "delete from GR_CONTRIBUINTES");
        const auto resumo = executa({"c1", "c2", "erro", "c4"}, cada);
        EXPECT_FALSE(resumo.concluida);
        EXPECT_EQ(codigos(), (std::vector<std::string>{"c1", "c2"}));
        EXPECT_EQ(resumo.ultimaConfirmada, 2);
        EXPECT_FALSE(form.Conexao.inTransaction());
    }
}

TEST_F(ConfirmacaoEmGrupo, AStatementErrorSentWithTheRowsBatchNamesTheRowAndTheStatement) {
    // c1 twice: the second insert fails when the row's batch is sent.
    const auto resumo = executa({"c1", "c2", "c1", "c4"}, "100 rows");
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(codigos(), (std::vector<std::string>{"c1", "c2"}));
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    // rfind with position 0 looks only at the start, so 0 means that the message begins with this
    // text.
    EXPECT_EQ(erro.rfind("TesteEmGrupo: Linha 3: ", 0), 0u) << erro;
    // The refusal surfaces when the row asks for the count of its update, yet the message must
    // quote the insert that caused it.
    EXPECT_NE(erro.find("Instrução: insert into GR_CONTRIBUINTES"), std::string::npos) << erro;
}

TEST_F(ConfirmacaoEmGrupo, AMessageBoxShowsOnlyAfterTheRowsBeforeItAreCommitted) {
    // Row 3 shows the box while c1 and c2 are far from filling a group of 100, so only a commit
    // made for the box can make them visible. Row 4 comes later and is not in the list.
    const auto resumo = executa({"c1", "c2", "mensagem", "c4"}, "100 rows");
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(display.vistosNaMensagem, (std::vector<std::string>{"c1", "c2"}));
}

TEST_F(ConfirmacaoEmGrupo, AStopCommitsTheFinishedRowsAndSaysUpToWhichRow) {
    // Clears the request in a destructor, so that it is also cleared when an ASSERT leaves the
    // test early. A request left standing would stop the runs of later tests.
    struct Limpa {
        ~Limpa() { platform::clearInterrupt(); }
    } limpa;
    const principal::Rotina rotina{
        .nome = "TesteParada", .semPlanilha = [](TFPrincipal& f) {
            for (int i = 1; i <= 4; ++i)
                f.ExecutaItem(i, [&] {
                    f.QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                                        {"c" + std::to_string(i)});
                    // Requested from inside item 2, which still finishes and counts. The stop
                    // takes effect before item 3, so 2 is the last item committed.
                    if (i == 2) platform::requestInterrupt(15);
                    return Desfecho::Aplicada;
                });
        }};
    const auto resumo = form.Executa(rotina);
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(resumo.ultimaConfirmada, 2);
    EXPECT_EQ(codigos(), (std::vector<std::string>{"c1", "c2"}));
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_NE(display.errors()[0].find("até a 2 foram processadas e gravadas"), std::string::npos)
        << display.errors()[0];
}

TEST_F(ConfirmacaoEmGrupo, TheProgressSaysUpToWhichRowTheWorkIsCommitted) {
    const auto resumo = executa({"c1", "c2", "c3", "c4", "c5"}, "2 rows");
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // One report for each row of the range 1 to 6, row 6 included although its A is empty.
    ASSERT_EQ(display.progresso.size(), 6u);
    EXPECT_EQ(display.progresso[2].confirmada, 2);  // row 3 starts after rows 1 and 2 were committed
    EXPECT_EQ(display.progresso[4].confirmada, 4);
}

TEST(ConfirmaCada, ReadsRowsOrMilliseconds) {
    using banco::ConnectionSettings;
    // The pair is rows, then milliseconds. The one that was not given stays 0.
    EXPECT_EQ(ConnectionSettings::parseCommitEvery("250ms"), (ConnectionSettings::CommitEvery{0, 250}));
    EXPECT_EQ(ConnectionSettings::parseCommitEvery("1 row"), (ConnectionSettings::CommitEvery{1, 0}));
    EXPECT_EQ(ConnectionSettings::parseCommitEvery("100 rows"), (ConnectionSettings::CommitEvery{100, 0}));
    // Refused are an empty text, zero rows, a unit without a number, an unknown unit, a negative
    // number and a fraction.
    for (const char* errado : {"", "0 rows", "rows", "10 linhas", "-5ms", "1.5 rows"})
        EXPECT_THROW(ConnectionSettings::parseCommitEvery(errado), banco::SettingsError) << errado;
}

}  // namespace
