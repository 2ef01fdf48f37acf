/*
 * Checks the baselagomir routine end to end: area rows are seeded, a workbook is written to a
 * temporary folder, the routine runs through executa, and then the table, the message and the
 * label are compared. Column A of the sheet names the property and column B gives its base. The
 * seeded rows differ in company, type and spelling of the property code, so a match that is too
 * wide shows up as a changed row.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

class BaseLagomir : public testsupport::FormFixture {
  protected:
    // Every base starts as X, so a row the routine left alone can be told from one it wrote.
    void area(int empresa, const std::string& tipo, const std::string& imovel) {
        sql("insert into IP_CAD_AREA (COD_EMP_ARE, TP_ARE, COD_IPT_ARE, BASE) values (?, ?, ?, 'X')",
            {std::int64_t{empresa}, tipo, imovel});
    }
    // A null base shows as a dash, which keeps it apart from an empty one. Codes sort as text, so
    // 123 comes after 000000789.
    std::vector<std::string> bases() {
        return coluna(
            "select COD_EMP_ARE || '|' || TP_ARE || '|' || COD_IPT_ARE || '|' || coalesce(BASE, '-') V from "
            "IP_CAD_AREA order by COD_EMP_ARE, COD_IPT_ARE, TP_ARE");
    }
};

TEST_F(BaseLagomir, WritesTheFirstCharacterOnTheLandAreasOfThePropertyAsWritten) {
    area(1, "T", "000000123");
    area(1, "E", "000000123");  // a built area keeps its base
    area(1, "T", "123");
    area(1, "T", "000000456");
    area(1, "T", "000000789");
    area(2, "T", "000000123");  // another company
    const auto path = dir / "base.xlsx";
    testsupport::writeWorkbook(path, {
                                         {"A2", "123"},  // no leading zeros added
                                         {"B2", " AB "},
                                         {"A3", "000000456"},
                                         {"B3", ""},  // an empty base code
                                         {"A4", "000000123"},
                                         {"B4", "C"},
                                         {"A5", ""},
                                         {"B5", "Z"},
                                         {"A1500", "000000789"},  // never read
                                         {"B1500", "Z"},
                                     });

    const auto resumo = executa("baselagomir", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // Row 2 trims " AB " to its first character A and reaches only the property stored as 123; row
    // 4 puts C on 000000123.
    EXPECT_EQ(bases(), (std::vector<std::string>{"1|E|000000123|X", "1|T|000000123|C", "1|T|000000456|",
                                                 "1|T|000000789|X", "1|T|123|A", "2|T|000000123|X"}));
    // Rows 2, 3 and 4 count, row 3 even with its empty base; row 5 names no property.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 3"});
    EXPECT_EQ(form.Label1.Caption(), "1499");
}

}  // namespace
