/*
 * Runs the UnificaCadastroDuplicados routine on small workbooks and checks what it leaves in the
 * database and on the form. In a row, column A holds the duplicate taxpayer code and column B the
 * code to keep; references move from A to B, then the duplicate is deleted. Each merge test seeds
 * the tables first, writes the workbook, calls executa, and then compares the tables, the captured
 * display output and the returned summary. The cases cover which references move, which rows are
 * skipped or listed, and what survives a database failure, a dry run or an unreadable workbook.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

using testsupport::WorkbookBuilder;

namespace {

class UnificaCadastroDuplicados : public testsupport::FormFixture {
  protected:
    // The code is stored exactly as given, so pass it already padded to nine digits. The routine
    // turns a cell holding 123 into 000000123, and a taxpayer seeded as 123 would not match it.
    void contribuinte(const std::string& codigo, int empresa = 1) {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (?, ?, ?)",
            {std::int64_t{empresa}, codigo, "Contribuinte " + codigo});
    }
    // Reads company 1 only, in ascending code order, so expected lists must be sorted and
    // taxpayers seeded for another company do not appear in them.
    std::vector<std::string> contribuintes() {
        return coluna("select COD_CNT V from GR_CONTRIBUINTES where COD_EMP_CNT = 1 order by COD_CNT");
    }
    // Takes pairs of cell address and text. The file name is fixed, so a test can hold only one
    // such workbook at a time; tests that need real numeric cells use WorkbookBuilder directly.
    std::filesystem::path planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "a4.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path;
    }
};

TEST_F(UnificaCadastroDuplicados, RepointsEveryListedReferenceAndDeletesTheDuplicate) {
    contribuinte("000000123");
    contribuinte("000000456");
    // References in several tables, with and without module and company conditions.
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT, COD_CNTC_IPT) values (1, 'I1', "
        "'000000123', "
        "'000000123')");
    // Both columns must move here: the taxpayer code because the company is 1, and the register
    // code because the module is 5. The next two inserts each break one of those conditions.
    sql("insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_CNT_DIV, COD_CAD_DIV, COD_MOD_DIV) values "
        "(1, 1, '000000123', '000000123', 5)");
    sql("insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_CNT_DIV, COD_CAD_DIV, COD_MOD_DIV) values "
        "(1, 2, '000000999', '000000123', 3)");  // module 3: its register code stays
    sql("insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_CNT_DIV) values (2, 3, '000000123')");  // company 2
    sql("insert into LI_MOVBANCARIOCONTAS (COD_CNT_MBC) values ('000000123')");  // no company column
    sql("insert into GR_CAD_EMPRESA (COD_EMP, CODCNTPREF_EMP) values (1, '000000123')");
    sql("insert into GR_CAD_EMPRESA (COD_EMP, CODCNTPREF_EMP) values (2, '000000123')");
    sql("insert into LI_ITENSNOTASMAISUSADOS (COD_EMP_IMU, CADASTRO_IMU, CID_MOD_IMU) values (1, "
        "'000000123', 5)");
    sql("insert into LI_ITENSNOTASMAISUSADOS (COD_EMP_IMU, CADASTRO_IMU, CID_MOD_IMU) values (1, "
        "'000000123', 1)");
    sql("insert into li_cad_anexo_simples (COD_EMP_cas, COD_CNT_cas) values (1, '000000123')");

    const auto resumo =
        executa("UnificaCadastroDuplicados", planilha({{"A1", "123"}, {"B1", "456"}}).string());
    // A fatal assertion, because the checks below mean nothing after an aborted run; the routine's
    // own error text is printed with the failure.
    ASSERT_TRUE(resumo.concluida) << resumo.erro;

    EXPECT_EQ(contribuintes(), std::vector<std::string>{"000000456"});
    EXPECT_EQ(valor("select COD_CNT_IPT || '/' || COD_CNTC_IPT V from IP_CAD_IPTU"), "000000456/000000456");
    // The third debt has no register code, and concatenating a null would make the whole value
    // null. The coalesce puts '-' there, so its untouched company 2 taxpayer code can still be
    // compared.
    EXPECT_EQ(
        coluna("select COD_CNT_DIV || '/' || coalesce(COD_CAD_DIV, '-') V from FI_DIVIDA order by COD_DIV"),
        (std::vector<std::string>{"000000456/000000456", "000000999/000000123", "000000123/-"}));
    EXPECT_EQ(valor("select COD_CNT_MBC V from LI_MOVBANCARIOCONTAS"), "000000456");
    EXPECT_EQ(coluna("select CODCNTPREF_EMP V from GR_CAD_EMPRESA order by COD_EMP"),
              (std::vector<std::string>{"000000456", "000000123"}));
    // Sorted by module, so the module 1 row comes first and keeps 000000123, while the module 5
    // row now holds 000000456.
    EXPECT_EQ(coluna("select CADASTRO_IMU V from LI_ITENSNOTASMAISUSADOS order by CID_MOD_IMU"),
              (std::vector<std::string>{"000000123", "000000456"}));
    EXPECT_EQ(valor("select COD_CNT_cas V from li_cad_anexo_simples"), "000000456");

    EXPECT_EQ(form.Label1.Caption(), "4404");
    EXPECT_EQ(display.lastCaption["Label1"], "4404");
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 1"});
    EXPECT_EQ(resumo.linhasLidas, 1u);  // the one row that holds data
    // Blank rows are counted up to the fixed last row: 4404 rows minus the one with data gives
    // 4403.
    EXPECT_EQ(resumo.linhasVazias, 4403u);
    EXPECT_EQ(resumo.linhasAplicadas, 1u);
    EXPECT_EQ(resumo.instrucoes, 105u);  // the kept code looked up, 103 updates, the delete
}

TEST_F(UnificaCadastroDuplicados, SkipsBlankRowsAndStopsAtRow4404) {
    for (const char* codigo : {"000000001", "000000002", "000000009", "000000010"}) contribuinte(codigo);
    const auto path = dir / "a4.xlsx";
    WorkbookBuilder()
        .text("A1", "   ")  // blank A: nothing runs, whatever B holds
        .text("B1", "000000002")
        .number("A4404", 9)
        .number("B4404", 2)
        .number("A4405", 10)  // past the last row: never read
        .number("B4405", 2)
        .save(path);

    const auto resumo = executa("UnificaCadastroDuplicados", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // 000000009 is gone, which proves row 4404 is processed and that the numeric cell 9 is padded
    // to nine digits. 000000010 survives because row 4405 lies beyond the limit.
    EXPECT_EQ(contribuintes(), (std::vector<std::string>{"000000001", "000000002", "000000010"}));
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 1"});
    // A row with a blank column A is passed over silently, unlike a row with a bad kept code,
    // which is listed.
    EXPECT_TRUE(display.items().empty());
}

// Typing mistakes that would repoint references to nobody, or delete another taxpayer, are listed
// and nothing of their row runs.
TEST_F(UnificaCadastroDuplicados, ListsRowsWhoseCodesWouldCorruptTheRegister) {
    // 000000045 exists, so dropping the sign of -45 or the fraction of 45.5 would land on a real
    // taxpayer. Such cells have to be refused for their own value, not merely because a lookup
    // finds nothing.
    for (const char* codigo : {"000000456", "100000012", "000000045"}) contribuinte(codigo);
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, 'I1', '000000456')");
    // This is the padded form of the 4566 typed in B2. A lookup that ignored the company would
    // find it and let row 2 delete 000000456.
    contribuinte("000004566", /*empresa=*/2);  // a taxpayer of another company does not count
    const auto path = dir / "a4.xlsx";
    WorkbookBuilder()
        .text("A1", "Duplicado")  // a heading: its kept code is no taxpayer
        .text("B1", "Mantido")
        .number("A2", 456)  // kept code mistyped
        .number("B2", 4566)
        .number("A3", 456)
        .number("B3", 1e20)
        .number("A4", 456)
        .number("B4", -45)
        .number("A5", 456)
        .number("B5", 45.5)
        .text("A6", " 1000000123 ")  // would be cut to 100000012, another taxpayer
        .number("B6", 456)
        .text("A7", "456")
        .text("B7", "0000000045")
        .save(path);

    const auto resumo = executa("UnificaCadastroDuplicados", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(contribuintes(), (std::vector<std::string>{"000000045", "000000456", "100000012"}));
    EXPECT_EQ(valor("select COD_CNT_IPT V from IP_CAD_IPTU"), "000000456");
    const auto items = display.items();
    ASSERT_EQ(items.size(), 7u);
    // Searching backwards from position 0 makes rfind a starts-with test. The loop also fixes the
    // order: one entry per row, numbered from 1 as in the sheet.
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].rfind("Linha " + std::to_string(i + 1) + ":", 0), 0u) << items[i];
    EXPECT_NE(items[1].find("000004566 não existe"), std::string::npos) << items[1];
    EXPECT_NE(items[5].find("1000000123"), std::string::npos) << items[5];
    // Seven rows are listed but only five lookups run, so two rows are refused before any
    // statement reaches the database.
    EXPECT_EQ(resumo.instrucoes, 5u);  // the five lookups of a kept code, and nothing else
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 0"});
}

TEST_F(UnificaCadastroDuplicados, ADuplicateThatDoesNotExistStillRepointsButIsNotCounted) {
    contribuinte("000000456");
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, 'I1', '000000123')");
    const auto resumo =
        executa("UnificaCadastroDuplicados", planilha({{"A1", "123"}, {"B1", "456"}}).string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(valor("select COD_CNT_IPT V from IP_CAD_IPTU"), "000000456");
    // The count follows taxpayers actually deleted, not rows processed: the reference moved, but
    // there was no 000000123 to remove.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 0"});
}

TEST_F(UnificaCadastroDuplicados, ListsRowsWhoseKeptCodeIsEmptyOrTheDuplicateItself) {
    contribuinte("000000123");
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, 'I1', '000000123')");
    // B5 equals A5 only once 123 is padded, so the comparison must use normalised codes. Merging a
    // code into itself would delete the sole taxpayer record its references point to.
    const auto path = planilha({{"A3", "123"}, {"B3", " "}, {"A5", "123"}, {"B5", "000000123"}});

    const auto resumo = executa("UnificaCadastroDuplicados", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(contribuintes(), std::vector<std::string>{"000000123"});
    EXPECT_EQ(valor("select COD_CNT_IPT V from IP_CAD_IPTU"), "000000123");
    const auto items = display.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].rfind("Linha 3:", 0), 0u) << items[0];
    EXPECT_EQ(items[1].rfind("Linha 5:", 0), 0u) << items[1];
    EXPECT_EQ(form.ListBox1.Items(), items);
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 0"});
    EXPECT_EQ(resumo.linhasListadas, 2u);
}

TEST_F(UnificaCadastroDuplicados, ARowTheDatabaseRefusesIsUndoneWholeAndStopsTheRun) {
    for (const char* codigo : {"000000001", "000000002", "000000003", "000000004"}) contribuinte(codigo);
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, 'I1', '000000001')");
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, 'I3', '000000003')");
    // A reference the merge does not list, enforced by the database: deleting 000000003 fails.
    sql("create table VINCULO_EXTRA (EMP integer not null, CNT varchar(20) not null, "
        "foreign key (EMP, CNT) references GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT))");
    sql("insert into VINCULO_EXTRA values (1, '000000003')");
    const auto path = planilha({{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "4"}});

    const auto resumo = executa("UnificaCadastroDuplicados", path.string());
    EXPECT_FALSE(resumo.concluida);
    // The first row stays merged; the second keeps every reference it had.
    EXPECT_EQ(contribuintes(), (std::vector<std::string>{"000000002", "000000003", "000000004"}));
    // I1 moved to 000000002 and stays there, while I3 is back at 000000003. Each row therefore
    // stands or falls as one unit: the failed delete also undoes the updates made before it in the
    // same row.
    EXPECT_EQ(coluna("select COD_CNT_IPT V from IP_CAD_IPTU order by COD_IPT"),
              (std::vector<std::string>{"000000002", "000000003"}));
    // The label stays on the row that failed, which matches the row number in the error text.
    EXPECT_EQ(form.Label1.Caption(), "2");
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_EQ(erro.rfind("UnificaCadastroDuplicados: Linha 2: ", 0), 0u) << erro;
    EXPECT_NE(erro.find("FOREIGN KEY"), std::string::npos) << erro;
    EXPECT_TRUE(display.messages().empty());  // no closing message
    // After a failure the connection must be left with no transaction open, or later work on it
    // would join the abandoned one.
    EXPECT_FALSE(form.Conexao.inTransaction());
}

TEST_F(UnificaCadastroDuplicados, ADryRunShowsTheSameAndChangesNothing) {
    contribuinte("000000123");
    contribuinte("000000456");
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, 'I1', '000000123')");
    // Row 1 is a valid merge and row 2 has an empty kept code, so the dry run has to report one
    // applied row and one listed row.
    const auto path = planilha({{"A1", "123"}, {"B1", "456"}, {"A2", "456"}, {"B2", ""}});

    const auto resumo = executa("UnificaCadastroDuplicados", path.string(), /*simulacao=*/true);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_TRUE(resumo.simulacao);
    EXPECT_EQ(resumo.linhasAplicadas, 1u);
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 1"});
    EXPECT_EQ(display.items().size(), 1u);
    // The summary reports a merge, yet both taxpayers and the old reference are still in place.
    EXPECT_EQ(contribuintes(), (std::vector<std::string>{"000000123", "000000456"}));
    EXPECT_EQ(valor("select COD_CNT_IPT V from IP_CAD_IPTU"), "000000123");
    EXPECT_FALSE(form.Conexao.inTransaction());
}

TEST_F(UnificaCadastroDuplicados, AnUnreadableWorkbookStopsBeforeAnyRow) {
    // The file is not created, so opening it fails. The error must name the file, and the row
    // label still reads 0 because no row was reached.
    const auto resumo = executa("UnificaCadastroDuplicados", (dir / "nao-existe.xls").string());
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_NE(display.errors()[0].find("nao-existe.xls"), std::string::npos) << display.errors()[0];
    EXPECT_EQ(form.Label1.Caption(), "0");
}

}  // namespace
