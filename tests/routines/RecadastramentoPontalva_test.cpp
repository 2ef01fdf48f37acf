/*
 * Runs the RecadastramentoPontalva routine and checks which debts in FI_DIVIDA it marks CANCELAR.
 * Column A of the workbook lists registration codes from row 2 to row 699, and the debts of
 * company 1, module 1 with such a code are marked. The test seeds debts that miss by company,
 * module or spelling of the code, then compares all marks in one string.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

using testsupport::WorkbookBuilder;

namespace {

class RecadastramentoPontalva : public testsupport::FormFixture {
  protected:
    // Seeds the mark as 'ANTES', so a debt the routine passes over is still visible in marcas().
    void divida(int empresa, int codigo, int modulo, const std::string& cadastro) {
        sql("insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_MOD_DIV, COD_CAD_DIV, LOGIN_ALT_DIV) "
            "values (?, ?, ?, ?, 'ANTES')",
            {std::int64_t{empresa}, std::int64_t{codigo}, std::int64_t{modulo}, cadastro});
    }
    std::string marcas() {
        std::string texto;
        for (const auto& marca : coluna("select COD_EMP_DIV || '/' || COD_DIV || '=' || LOGIN_ALT_DIV V "
                                        "from FI_DIVIDA order by COD_EMP_DIV, COD_DIV"))
            texto += (texto.empty() ? "" : " ") + marca;
        return texto;
    }
};

TEST_F(RecadastramentoPontalva, MarksTheModuleOneDebtsOfEachCodeAsRead) {
    divida(1, 1, 1, "123");
    divida(1, 2, 1, "000123");  // leading zeros: another code
    divida(1, 9, 1, "0123");
    divida(1, 3, 2, "123");  // another module
    divida(2, 4, 1, "123");  // another company
    divida(1, 5, 1, "123");
    divida(1, 6, 1, "456");
    divida(1, 7, 1, "789");
    divida(1, 8, 1, "999");
    const auto path = dir / "cadastros.xlsx";
    WorkbookBuilder()
        .text("A1", "999")  // heading row: not read
        .number("A2", 123)
        .text("A3", "  ")  // an empty cell does not end the walk
        .text("A4", " 456 ")
        .text("A5", "123")  // listed twice: same result
        .text("A6", "555")  // a code without debts
        .text("A7", "000123")
        .text("A699", "789")
        .text("A700", "999")  // past the last row
        .save(path);

    const auto resumo = executa("RecadastramentoPontalva", path.string());
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // Codes match as whole text: 123 marks debts 1 and 5, 000123 marks debt 2, and 0123 is not
    // listed, so debt 9 stays. Debt 8 stays because 999 stands only in rows 1 and 700.
    EXPECT_EQ(marcas(),
              "1/1=CANCELAR 1/2=CANCELAR 1/3=ANTES 1/5=CANCELAR 1/6=CANCELAR 1/7=CANCELAR "
              "1/8=ANTES 1/9=ANTES 2/4=ANTES");
    // Rows 2, 4, 5, 6, 7 and 699: the repeated code and the one without debts count too, the blank
    // row 3 does not.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 6"});  // rows applied
    EXPECT_EQ(form.Label1.Caption(), "699");
    EXPECT_EQ(display.lastCaption["Label5"], "789");
    // Rows 2 to 699, blank ones included.
    EXPECT_EQ(resumo.linhasLidas, 698u);
}

}  // namespace
