/*
 * Runs the "sorvel" routine on a small workbook and checks which LI_MOBIL rows it changed, the
 * message it showed and its row counters. The starting rows go in through the fixture's own
 * connection, which commits each statement at once, so the form's separate connection can see
 * them.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

class Sorvel : public testsupport::FormFixture {
  protected:
    // Each row starts with 'antes' as its property code, so a row the routine left alone differs
    // even from one it set to nine zeros.
    void empresa(int companhia, const std::string& codigo) {
        sql("insert into LI_MOBIL (COD_EMP_MBL, COD_MBL, COD_IPT_MBL) values (?, ?, 'antes')",
            {std::int64_t{companhia}, codigo});
    }
    std::vector<std::string> imoveis() {
        return coluna(
            "select COD_EMP_MBL || '|' || COD_MBL || '|' || COD_IPT_MBL V from LI_MOBIL order by "
            "COD_EMP_MBL, "
            "COD_MBL");
    }
};

TEST_F(Sorvel, PadsBothCodesAndLinksTheBusinessToTheProperty) {
    empresa(1, "000000045");
    empresa(1, "000000046");
    empresa(1, "000000047");
    empresa(2, "000000045");  // another company
    const auto path = dir / "sorvel.xlsx";
    testsupport::writeWorkbook(path, {
                                         {"A2", "45"},
                                         {"E2", " 123 "},
                                         {"A3", "000000046"},
                                         {"E3", ""},     // the property of nine zeros
                                         {"A4", "999"},  // no such business
                                         {"E4", "1"},
                                         {"A5", ""},
                                         {"E5", "1"},
                                         {"A1500", "47"},  // never read
                                         {"E1500", "1"},
                                     });

    const auto resumo = executa("sorvel", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(imoveis(), (std::vector<std::string>{"1|000000045|000000123", "1|000000046|000000000",
                                                   "1|000000047|antes", "2|000000045|antes"}));
    // Rows 2 and 3 are the two updates. With the two ignored rows, 4 and 5, and the 1494 empty
    // ones they account for rows 2 to 1499.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 2"});
    EXPECT_EQ(resumo.linhasIgnoradas, 2u);  // the business that does not exist, the row without one
    EXPECT_EQ(resumo.linhasVazias, 1494u);  // rows 6 to 1499
}

}  // namespace
