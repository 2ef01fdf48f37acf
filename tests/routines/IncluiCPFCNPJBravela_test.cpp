// Both completion routines: IncluiCPFCNPJBravela (CPF, rows 1445 to 1447, name in B) and
// IncluiCPFCNPJBravela1 (CNPJ, rows 2 to 99, name in C).

#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

using testsupport::WorkbookBuilder;

namespace {

// Seeds taxpayers whose document is the marker ANTIGO and reads it back after the run, so that a
// row the routine wrote can be told from one it left alone.
class IncluiCPFCNPJBravela : public testsupport::FormFixture {
  protected:
    // The name is a banco::Param rather than a string so that a null name can be stored as well as
    // an empty one.
    void contribuinte(const std::string& codigo, const banco::Param& nome, int empresa = 1) {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT, CNPJ_CNT) values (?, ?, ?, "
            "'ANTIGO')",
            {std::int64_t{empresa}, codigo, nome});
    }
    // A null document comes back as '-', which differs both from ANTIGO and from a filled number,
    // so an erased column would show.
    std::string documento(const std::string& codigo, int empresa = 1) {
        return valor(
            "select coalesce(CNPJ_CNT, '-') V from GR_CONTRIBUINTES where COD_EMP_CNT = ? and "
            "COD_CNT = ?",
            {std::int64_t{empresa}, codigo});
    }
};

TEST_F(IncluiCPFCNPJBravela, GivesTheCpfFilledTo11DigitsToEveryTaxpayerOfThatName) {
    contribuinte("000000001", std::string("JOAO DA SILVA"));
    contribuinte("000000002", std::string("JOAO DA SILVA"));
    contribuinte("000000003", std::string("JOAO DA SILVA"), /*empresa=*/2);
    // Neither the empty name nor the null one may match the blank name of row 1446, or that row's
    // document would land on these two taxpayers.
    contribuinte("000000004", std::string(""));
    contribuinte("000000005", banco::Null{});
    contribuinte("000000006", std::string("MARIA"));
    contribuinte("000000007", std::string("ANTES E DEPOIS"));
    const auto path = dir / "cpf.xlsx";
    WorkbookBuilder()
        .number("A1444", 111)  // before the rows read
        .text("B1444", "ANTES E DEPOIS")
        .number("A1445", 123)
        .text("B1445", " JOAO DA SILVA ")
        .text("A1446", "52998224725")  // a document without a name is listed, not given to the nameless
        .text("B1446", "  ")
        .text("A1447", " ")  // no document: skipped
        .text("B1447", "MARIA")
        .number("A1448", 222)  // after them
        .text("B1448", "ANTES E DEPOIS")
        .save(path);

    const auto resumo = executa("IncluiCPFCNPJBravela", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // The numeric cell 123 gains eight zeros on the left to reach 11 digits, and the blanks around
    // the name in B1445 do not prevent the match. Both namesakes of company 1 receive it.
    EXPECT_EQ(documento("000000001"), "00000000123");
    EXPECT_EQ(documento("000000002"), "00000000123");
    EXPECT_EQ(documento("000000003", 2), "ANTIGO");
    EXPECT_EQ(documento("000000004"), "ANTIGO");
    EXPECT_EQ(documento("000000005"), "ANTIGO");
    EXPECT_EQ(documento("000000006"), "ANTIGO");
    // Rows 1444 and 1448 both carry this name, so a range one row too wide at either end would
    // replace the marker.
    EXPECT_EQ(documento("000000007"), "ANTIGO");
    EXPECT_EQ(display.items(),
              std::vector<std::string>{
                  "Linha 1446: documento 52998224725 sem nome (célula B1446 vazia); linha não executada"});
    // The count is of rows whose update ran, not of taxpayers changed: row 1445 counts once
    // although it altered two.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 1"});
    EXPECT_EQ(form.Label1.Caption(), "1447");
    // Rows 1445, 1446 and 1447 are read. Only 1447, whose document is blank, counts as ignored;
    // 1446 is listed instead.
    EXPECT_EQ(resumo.linhasLidas, 3u);
    EXPECT_EQ(resumo.linhasIgnoradas, 1u);
}

TEST_F(IncluiCPFCNPJBravela, TheCnpjRoutineFillsTo14AndMatchesTheNameExactly) {
    contribuinte("000000001", std::string("EMPRESA X LTDA"));
    contribuinte("000000002", std::string("AÇOUGUE BOM"));
    contribuinte("000000003", std::string("ACOUGUE BOM"));
    contribuinte("000000004", std::string("PRIMEIRA"));
    contribuinte("000000005", std::string("ULTIMA"));
    contribuinte("000000006", std::string("FORA"));
    const auto path = dir / "cnpj.xlsx";
    WorkbookBuilder()
        .text("A1", "11222333000181")  // the heading row is not read
        .text("C1", "FORA")
        .text("A2", "123")
        .text("B2", "ignorada")  // B is not the name column here
        .text("C2", "EMPRESA X LTDA")
        .text("A3", "11222333000181")
        .text("C3", "Empresa X Ltda")  // case differs
        .text("A4", "11222333000181")
        .text("C4", "EMPRESA X  LTDA")  // inner blanks differ
        .text("A5", "11222333000181")
        .text("C5", "AÇOUGUE BOM")  // matches the accented name only
        .number("A6", 11222333000181)
        .text("C6", "PRIMEIRA")
        .text("A99", "99")
        .text("C99", "ULTIMA")
        .text("A100", "100")
        .text("C100", "FORA")
        .save(path);

    const auto resumo = executa("IncluiCPFCNPJBravela1", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // The width is 14 here, so 123 gains eleven zeros. Rows 3 and 4 come later with another
    // document, and would have replaced this one had their near-identical names matched.
    EXPECT_EQ(documento("000000001"), "00000000000123");
    EXPECT_EQ(documento("000000002"), "11222333000181");
    EXPECT_EQ(documento("000000003"), "ANTIGO");
    EXPECT_EQ(documento("000000004"), "11222333000181");
    EXPECT_EQ(documento("000000005"), "00000000000099");
    // Rows 1 and 100 name this taxpayer, one just before and one just after the range 2 to 99.
    EXPECT_EQ(documento("000000006"), "ANTIGO");
    // Rows whose name matches nobody still ran their update.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 6"});
    // Neither the blank rows 7 to 98 nor the names that match nobody are reported.
    EXPECT_TRUE(display.items().empty());
    EXPECT_EQ(form.Label1.Caption(), "99");
}

// Filling keeps the first characters of a longer text, which would store another document: such a
// row is listed instead.
TEST_F(IncluiCPFCNPJBravela, ADocumentLongerThanItsWidthIsListedNotCut) {
    contribuinte("000000001", std::string("EMPRESA X LTDA"));
    const auto path = dir / "cnpj.xlsx";
    // The punctuated text has 18 characters against a width of 14.
    WorkbookBuilder().text("A2", "11.222.333/0001-81").text("C2", "EMPRESA X LTDA").save(path);

    const auto resumo = executa("IncluiCPFCNPJBravela1", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(documento("000000001"), "ANTIGO");
    EXPECT_EQ(display.items(),
              std::vector<std::string>{"Linha 2: documento \"11.222.333/0001-81\" (célula A2) "
                                       "tem mais de 14 caracteres; linha não executada"});
    // A listed row does not run its update, so it stays out of the count.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 0"});
}

}  // namespace
