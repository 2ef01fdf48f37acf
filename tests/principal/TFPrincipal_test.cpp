/*
 * Tests the form as a user meets it: its state at the start, the button that runs the merge of
 * taxpayers, and the lookup of routines by name. The button takes its workbook and connection from
 * the configuration, so the tests copy that, change it and set it again before a click. Results
 * are read from the recorded display, the captions and the database. The lookup tests need no form
 * and work on the catalogue alone.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

class Form : public testsupport::FormFixture {};

// A routine declared without its operation (a declaration written before its code).
const principal::RegistraRotina naoConstruida{{
    .nome = "TesteNaoConstruida",
    .descricao = "declarada sem operação",
}};

TEST_F(Form, StartsWithItsCaptionsAndNoConnection) {
    EXPECT_EQ(form.Label1.Caption(), "0");
    EXPECT_EQ(form.Label3.Caption(), "DE");
    EXPECT_EQ(form.Label5.Caption(), "0");
    EXPECT_TRUE(form.ListBox1.Items().empty());
    EXPECT_FALSE(form.Conexao.connected());
    EXPECT_EQ(principal::TD.TransactionID, 1u);
    EXPECT_EQ(principal::TD.IsolationLevel, banco::Isolamento::ReadCommitted);
    EXPECT_EQ(form.configuracao().planilhaBotao, "C:\\Quantera\\a4.xls");
}

TEST_F(Form, TheButtonRunsTheMergeOnItsWorkbookTwiceInFull) {
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
    const auto path = dir / "botao.xlsx";
    testsupport::writeWorkbook(path, {{"A1", "1"}, {"B1", "2"}});
    auto configuracao = form.configuracao();
    configuracao.planilhaBotao = path.string();
    form.setConfiguracao(configuracao);

    form.Button1Click();
    form.Button1Click();  // the second run starts again at row 1 and finds nothing left to merge
    // The closing number counts the taxpayers removed: none the second time.
    EXPECT_EQ(display.messages(), (std::vector<std::string>{"Quantidade 1", "Quantidade 0"}));
    // Each click walks 4404 rows and repaints the label once for each, although only row 1 has
    // cells, so two clicks give 8808.
    EXPECT_EQ(display.repaints["Label1"], 2 * 4404);
    EXPECT_EQ(form.Label1.Caption(), "4404");
    EXPECT_EQ(valor("select count(*) V from GR_CONTRIBUINTES"), "1");
}

TEST_F(Form, AConnectionFailureIsShownAndTheNextRunConnects) {
    const auto path = dir / "botao.xlsx";
    testsupport::writeWorkbook(path, {{"A1", "1"}, {"B1", "2"}});
    auto configuracao = form.configuracao();
    configuracao.planilhaBotao = path.string();
    // No database exists at this path, so the first click has to fail on connecting.
    configuracao.conexao.database = (dir / "ainda-nao.fdb").string();
    form.setConfiguracao(configuracao);

    form.Button1Click();
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_NE(display.errors()[0].find("ainda-nao.fdb"), std::string::npos) << display.errors()[0];
    // The counter had reached row 1 when the connection failed, and it is not set back.
    EXPECT_EQ(form.Label1.Caption(), "1");

    // The same form is used again, so the failed attempt must not keep it from connecting with the
    // new settings.
    configuracao.conexao = db.settings();
    form.setConfiguracao(configuracao);
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
    form.Button1Click();
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 1"});
}

TEST_F(Form, ARoutineNotBuiltYetRefusesToRun) {
    // The workbook named here is never created: the routine is refused before its file matters,
    // and the single error shown is about the routine.
    const auto resumo = executa("TesteNaoConstruida", (dir / "x.xls").string());
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_NE(display.errors()[0].find("ainda não está disponível"), std::string::npos)
        << display.errors()[0];
    EXPECT_FALSE(form.Conexao.connected());
    // The clock of a run starts with the run, even one refused at once.
    EXPECT_LT(resumo.duracao, std::chrono::seconds(5));
}

TEST(Catalogue, FindsRoutinesByNameWithoutRegardToCase) {
    ASSERT_NE(principal::encontraRotina("UnificaCadastroDuplicados"), nullptr);
    // Compares pointers, so both spellings must lead to the same catalogue entry and not to two
    // alike.
    EXPECT_EQ(principal::encontraRotina("unificacadastroduplicados"),
              principal::encontraRotina("UnificaCadastroDuplicados"));
    EXPECT_EQ(principal::encontraRotina("cnae")->nome, "cnae");
    EXPECT_EQ(principal::encontraRotina("Grava_IPHisAlteracao"), nullptr);
    EXPECT_EQ(principal::encontraRotina("nada"), nullptr);
    EXPECT_FALSE(principal::encontraRotina("VerificaContribuintes")->lePlanilha());
}

}  // namespace
