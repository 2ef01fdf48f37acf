/*
 * Checks how the cnaexservicos routine turns columns A, B and C of a workbook into rows of
 * LI_CNAE_ATIVDESDO and, for codes not yet known, of LI_CNAE. A test seeds the tables, writes a
 * workbook, runs the routine and then compares both tables with the run's summary and the messages
 * on the display. The links are replaced as a whole while the codes are only added to, so the old
 * links serve as a witness: gone after a completed run, intact after a refused workbook.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

// Adds seeding, reading and workbook helpers to the shared fixture; seeded codes belong to company
// 1 and carry 'N' as their title flag.
class CnaeXServicos : public testsupport::FormFixture {
  protected:
    // The code is bound as a parameter and stored as given, so a test can seed one with trailing
    // blanks.
    void codigo(const std::string& cnae, const std::string& descricao) {
        sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, ?, ?, 'N')",
            {cnae, descricao});
    }
    // Joins the four key columns with '|' so that zero padding shows in the comparison, and sorts
    // them so that the order of insertion does not matter.
    std::vector<std::string> vinculos() {
        return coluna(
            "select COD_EMP_CAT || '|' || COD_CNA_CAT || '|' || COD_ATV_CAT || '|' || COD_ATD_CAT V from "
            "LI_CNAE_ATIVDESDO order by COD_CNA_CAT, COD_ATV_CAT, COD_ATD_CAT");
    }
    // The separators make trailing blanks in a code visible; the company is not part of the
    // string.
    std::vector<std::string> codigos() {
        return coluna(
            "select COD_CNA || '|' || DESCRICAO_CNA || '|' || TITULO_CNA V from LI_CNAE order by COD_CNA");
    }
    // The file name is fixed, so a second call within one test would overwrite the first workbook.
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "cnaexservicos.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
};

TEST_F(CnaeXServicos, ReplacesTheLinksAndAddsMissingCodesOnce) {
    codigo("0111301", "Existente");
    sql("insert into LI_CNAE_ATIVDESDO (COD_EMP_CAT, COD_CNA_CAT, COD_ATV_CAT, COD_ATD_CAT) values (1, "
        "'0111301', '000099', '0000099')");
    const auto resumo =
        executa("cnaexservicos", planilha({
                                     {"A2", "0111-3/01"},  // a known code keeps its description
                                     {"B2", "Nova descrição"},
                                     {"C2", "01.05"},
                                     {"A3", "0111-3/01"},  // the same link again
                                     {"C3", "01.05"},
                                     {"A4", "0111-3/01"},  // character 3 is not looked at
                                     {"C4", "01-05"},
                                     {"A5", "4520-0/01"},  // a new code, with its first description
                                     {"B5", "Manutenção"},
                                     {"C5", " 14.01 "},
                                     {"A6", "4520-0/01"},
                                     {"B6", "Outra descrição"},
                                     {"C6", "1.05"},  // one digit before the separator
                                     {"A7", "4520-0/01"},
                                     {"C7", ""},            // no service: all zeros, still written
                                     {"B8", "sem código"},  // empty A: skipped
                                     {"C8", "02.02"},
                                 }));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // The trimmed item is cut by position: characters 1-2 are padded to six places, those from the
    // fourth on to seven. "01.05" gives 000001 and 0000005, and " 14.01 " gives 000014 and
    // 0000001. "1.05" gives "1." and "5", hence 00001. and 0000005. The seeded link 000099 is
    // gone.
    EXPECT_EQ(vinculos(), (std::vector<std::string>{"1|0111301|000001|0000005", "1|4520001|000000|0000000",
                                                    "1|4520001|00001.|0000005", "1|4520001|000014|0000001"}));
    EXPECT_EQ(codigos(), (std::vector<std::string>{"0111301|Existente|N", "4520001|Manutenção|N"}));
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 4"});  // rows 2, 5, 6 and 7
    // Row 5 writes both a new code and a link yet counts once; rows 3 and 4 repeat the link of row
    // 2 and count nothing.
    EXPECT_EQ(resumo.linhasAplicadas, 4u);
}

TEST_F(CnaeXServicos, AWorkbookWithoutRowsRemovesEveryLinkAndKeepsTheCodes) {
    codigo("0111301", "Existente");
    sql("insert into LI_CNAE_ATIVDESDO (COD_EMP_CAT, COD_CNA_CAT, COD_ATV_CAT, COD_ATD_CAT) values (1, "
        "'0111301', '000001', '0000005')");
    const auto resumo = executa("cnaexservicos", planilha({{"A1", "CNAE"}, {"C1", "Item"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_TRUE(vinculos().empty());
    EXPECT_EQ(codigos(), std::vector<std::string>{"0111301|Existente|N"});
    // The quantity counts rows that wrote a link, so the link removed beforehand does not show in
    // it.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 0"});
}

// The codes LI_CNAE holds are read once, before the rows; the database compares them without
// trailing blanks, so a stored "0111301 " is the code 0111301 and is not added again.
TEST_F(CnaeXServicos, ACodeStoredWithTrailingBlanksIsKnown) {
    codigo("0111301 ", "Existente");
    const auto resumo =
        executa("cnaexservicos", planilha({{"A2", "0111-3/01"}, {"B2", "Nova"}, {"C2", "01.05"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // The blank before the separator proves that the stored code was neither rewritten nor
    // doubled, while the link below carries the code without it.
    EXPECT_EQ(codigos(), std::vector<std::string>{"0111301 |Existente|N"});
    EXPECT_EQ(vinculos(), std::vector<std::string>{"1|0111301|000001|0000005"});
}

// A cell the routine cannot write, on any row it walks, removes no link: a description outside
// WIN1252, a service item whose activity holds such a character. A character C does not write
// (its third) is not looked at.
TEST_F(CnaeXServicos, ACellThatCannotBeWrittenRemovesNoLink) {
    codigo("0111301", "Existente");
    sql("insert into LI_CNAE_ATIVDESDO (COD_EMP_CAT, COD_CNA_CAT, COD_ATV_CAT, COD_ATD_CAT) values (1, "
        "'0111301', '000001', '0000005')");
    // Positions count characters, not bytes: the three-byte mark in C2 is the third character and
    // is dropped, whereas in C4 it is the second and belongs to the activity. The literal of C2 is
    // split because "05" would otherwise be read as part of the hex escape.
    const auto resumo = executa("cnaexservicos", planilha({
                                                     {"A2", "0111-3/01"},
                                                     {"C2",
                                                      "01\xE2\x9C\x93"
                                                      "05"},  // third character
                                                     {"A3", "4520-0/01"},
                                                     {"B3", "Manuten\xE2\x9C\x93"},
                                                     {"C3", "14.01"},
                                                     {"A4", "4520-0/02"},
                                                     {"C4", "1\xE2\x9C\x93.01"},
                                                 }));
    EXPECT_FALSE(resumo.concluida);
    // Both bad cells arrive in a single error; the size is asserted first because the next line
    // indexes the list.
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_NE(erro.find("2 células"), std::string::npos) << erro;
    EXPECT_NE(erro.find("Linha 3, célula B3"), std::string::npos) << erro;
    EXPECT_NE(erro.find("Linha 4, célula C4"), std::string::npos) << erro;
    EXPECT_EQ(erro.find("C2"), std::string::npos) << erro;
    // Row 2 could have been written on its own, but the cells are checked before anything is
    // deleted or inserted, so neither its link nor the new code of row 3 appears.
    EXPECT_EQ(vinculos(), std::vector<std::string>{"1|0111301|000001|0000005"});
    EXPECT_EQ(codigos(), std::vector<std::string>{"0111301|Existente|N"});
}

}  // namespace
