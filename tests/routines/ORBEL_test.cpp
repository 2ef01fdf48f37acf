#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

class Orbel : public testsupport::FormFixture {
  protected:
    void SetUp() override {
        bem(3, 10, "000042", "C1", "S1");  // an asset of company 3
        bem(1, 11, "000043", "C2", "S2");
        bem(1, 12, "123456", "C3", "S3");
        bem(1, 13, "000000", "C4", "S4");  // the plate an empty B pads to
    }
    void bem(int empresa, int codigo, const std::string& chapa, const std::string& complemento,
             const std::string& setor) {
        sql("insert into PT_CADPAT (EMPRESA_PAT, CODIGO_PAT, CHAPA_PAT, CODIGO_CPL_PAT, CODIGO_SET_PAT) "
            "values (?, "
            "?, ?, ?, ?)",
            {std::int64_t{empresa}, std::int64_t{codigo}, chapa, complemento, setor});
    }
    // Company, asset, date, type, the two codes and the value, ordered by key.
    std::vector<std::string> movimentos() {
        return coluna(
            "select EMPRESA_MOV || '|' || CODIGO_PAT_MOV || '|' || cast(DATA_MOV as varchar(10)) || '|' || "
            "TIPO_MOV || '|' || CODIGO_CPL_MOV || '|' || CODIGO_SET_MOV || '|' || cast(VALOR_MOV as "
            "varchar(30)) "
            "V from PT_MOVBEM order by CODIGO_MOV");
    }
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "orbel.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
};

TEST_F(Orbel, InsertsARevaluationForEachListedPlateInTheAssetsOwnCompany) {
    const auto path = planilha({
        {"B2", "42"},  // rows 1 and 2 are never read
        {"E2", "1"},
        {"B3", "42"},
        {"E3", "100.5"},
        {"B4", " 000042 "},  // the same asset again, a comma for the decimals
        {"E4", "100,5"},
        {"B5", "1234567"},  // cut to its first six characters
        {"E5", "0,00005"},  // a tie: to the even digit
        {"B6", "77"},       // no such plate: skipped, E is not read
        {"E6", "abc"},
        {"B7", ""},  // empty B: nothing inserted, although plate 000000 exists
        {"E7", "5"},
        {"B186", "43"},  // the last row read
        {"E186", "0,00015"},
        {"B187", "43"},  // never read
        {"E187", "9"},
    });

    auto resumo = executa("ORBEL", path);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    const std::vector<std::string> esperados{
        "3|10|2018-11-06|R|C1|S1|100.5000", "3|10|2018-11-06|R|C1|S1|100.5000",
        "1|12|2018-11-06|R|C3|S3|0.0000", "1|11|2018-11-06|R|C2|S2|0.0002"};
    EXPECT_EQ(movimentos(), esperados);
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 4"});
    EXPECT_EQ(form.Label5.Caption(), "000043");
    EXPECT_EQ(form.Label1.Caption(), "186");

    // Nothing checks for an earlier revaluation: a second run inserts every movement again.
    resumo = executa("ORBEL", path);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(movimentos().size(), 8u);
}

TEST_F(Orbel, AnAmountThatIsNotANumberForAFoundAssetStopsTheRun) {
    const auto resumo = executa("ORBEL", planilha({{"B3", "42"}, {"E3", "1"}, {"B4", "43"}, {"E4", ""}}));
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_EQ(display.errors()[0].rfind("ORBEL: Linha 4, célula E4 (\"\")", 0), 0u) << display.errors()[0];
    EXPECT_EQ(movimentos(), std::vector<std::string>{"3|10|2018-11-06|R|C1|S1|1.0000"});
}

}  // namespace
