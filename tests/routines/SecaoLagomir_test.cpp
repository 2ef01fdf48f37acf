/*
 * Exercises the SecaoLagomir routine end to end: section rows go into IP_SECAO, a workbook is
 * written to disk, the routine runs on it, and the table is read back beside what the display
 * received. Columns A to D of the sheet (sector, block, section code, street) pick the section and
 * E carries its new value. The tests separate three outcomes for a sheet row: skipped silently,
 * listed as failed while the run continues, or stopping the whole run. Sections must be inserted
 * before the routine is executed, since it is expected to update rows and not to create them.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

class SecaoLagomir : public testsupport::FormFixture {
  protected:
    // Inserts one section with company 1 and value 0, so a section the routine leaves alone reads
    // back as 0.0000. LOGIN_INC_SCO is left out of the insert and is therefore expected to stay
    // null.
    void secao(int ano, const std::string& setor, const std::string& quadra, int logradouro,
               const std::string& codigo, const std::string& definicao = "ITBI") {
        sql("insert into IP_SECAO (COD_EMP_SCO, ANO_STR_SCO, SETOR_SCO, QUADRA_SCO, COD_LOG_SCO, CODD_SCO, "
            "TPDEFINICAO_SCO, VALOR_SCO) values (1, ?, ?, ?, ?, ?, ?, 0)",
            {std::int64_t{ano}, setor, quadra, std::int64_t{logradouro}, codigo, definicao});
    }
    // Section code, year and definition, then the value.
    std::vector<std::string> valores() {
        // The ordering makes the result comparable with a fixed list. Without the coalesce, a null
        // login would turn the whole concatenated string into null; here it shows as "-", which
        // also proves that the update writes no login.
        return coluna(
            "select CODD_SCO || '|' || ANO_STR_SCO || '|' || TPDEFINICAO_SCO || '|' || cast(VALOR_SCO as "
            "varchar(30)) || '|' || coalesce(LOGIN_INC_SCO, '-') V from IP_SECAO order by CODD_SCO, "
            "ANO_STR_SCO, "
            "TPDEFINICAO_SCO");
    }
    // Takes pairs of cell address and text; a cell that is not listed stays out of the sheet,
    // which is how the tests express an empty column.
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "lagomir.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
};

TEST_F(SecaoLagomir, PadsSectorAndBlockAndStoresTheValueRoundedToFourDecimals) {
    secao(2016, "001", "002", 10, "A");
    secao(2015, "001", "002", 10, "A");           // another year: kept
    secao(2016, "001", "002", 10, "A", "OUTRA");  // another definition: kept
    secao(2016, "012", "345", 11, "B");
    secao(2016, "003", "004", 12, "C");
    secao(2016, "003", "004", 13, "D");

    // Data starts at row 2. Row 2 turns sector "1" and block "2" into "001" and "002" to reach
    // section A, while " 3 " in row 4 must lose its spaces before padding to match "003".
    const auto resumo = executa(
        "SecaoLagomir", planilha({
                            {"A2", "1"},       {"B2", "2"},       {"C2", "A"},
                            {"D2", "10"},      {"E2", "1.5"},  // a full stop reads as the decimal comma
                            {"A3", "0123"},                    // cut to its first three characters
                            {"B3", "345"},     {"C3", "B"},       {"D3", "11"},
                            {"E3", "0,12345"},  // a tie: to the even last digit
                            {"A4", " 3 "},     {"B4", "4"},       {"C4", "C"},
                            {"D4", "12"},      {"E4", "0,12355"}, {"A5", "3"},
                            {"B5", "4"},       {"C5", "D"},       {"D5", "13"},
                            {"E5", "1,5"},     {"A6", "3"},  // empty D: skipped, not listed
                            {"C6", "D"},       {"E6", "9"},       {"A7", "9"},  // matches no section
                            {"D7", "99"},      {"E7", "9"},
                        }));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // Both ties go to the even digit: 0,12345 lies between 0.1234 and 0.1235 and gives 0.1234,
    // while 0,12355 gives 0.1236. Rounding half up would yield 0.1235 for B.
    EXPECT_EQ(valores(), (std::vector<std::string>{"A|2015|ITBI|0.0000|-", "A|2016|ITBI|1.5000|-",
                                                   "A|2016|OUTRA|0.0000|-", "B|2016|ITBI|0.1234|-",
                                                   "C|2016|ITBI|0.1236|-", "D|2016|ITBI|1.5000|-"}));
    // Rows 2 to 5 count. Row 6 is skipped and row 7 updates nothing, so neither adds to the total
    // nor appears as an item.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 4"});
    EXPECT_TRUE(display.items().empty());
}

// An error after the value is read leaves the row unchanged and is listed; the run goes on.
TEST_F(SecaoLagomir, ARowThatFailsAfterTheValueIsListedAndTheRunGoesOn) {
    secao(2016, "001", "002", 10, "A");
    secao(2016, "001", "002", 11, "B");
    const auto resumo = executa("SecaoLagomir", planilha({
                                                    {"A2", "1"},
                                                    {"B2", "2"},
                                                    {"C2", "A"},
                                                    {"D2", "dez"},  // not a number
                                                    {"E2", "7"},
                                                    {"A3", "1"},
                                                    {"B3", "2"},
                                                    {"C3", "B"},
                                                    {"D3", "11"},
                                                    {"E3", "8"},
                                                    {"A4", "1"},
                                                    {"B4", "2"},
                                                    {"C4", "B"},
                                                    {"D4", "99999999999"},  // the database refuses it
                                                    {"E4", "9"},
                                                }));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // B keeps the 8 from row 3, because the refused row 4 must not disturb an update already made.
    EXPECT_EQ(valores(), (std::vector<std::string>{"A|2016|ITBI|0.0000|-", "B|2016|ITBI|8.0000|-"}));
    // Asserted, not merely expected, because the lines below index both items.
    ASSERT_EQ(display.items().size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix check
    // that leaves the database's own wording open.
    EXPECT_EQ(display.items()[1].rfind("Linha 4: seção não atualizada: ", 0), 0u) << display.items()[1];
    const std::string item = display.items()[0];
    EXPECT_EQ(item.rfind("Linha 2: ", 0), 0u) << item;
    EXPECT_NE(item.find("célula D2 (\"dez\")"), std::string::npos) << item;
    EXPECT_NE(item.find("''dez'' is not a valid integer value"), std::string::npos) << item;
    EXPECT_EQ(resumo.linhasListadas, 2u);
    EXPECT_EQ(resumo.linhasAplicadas, 1u);
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 1"});
}

// The value is converted before anything else: one that is not a number stops the run, even on a
// row whose street is empty.
TEST_F(SecaoLagomir, AValueThatIsNotANumberStopsTheRun) {
    secao(2016, "001", "002", 10, "A");
    secao(2016, "001", "002", 11, "B");
    const auto resumo = executa("SecaoLagomir", planilha({
                                                    {"A2", "1"},
                                                    {"B2", "2"},
                                                    {"C2", "A"},
                                                    {"D2", "10"},
                                                    {"E2", "3"},
                                                    {"A3", "1"},
                                                    {"E3", "1.234,5"},  // a thousands separator
                                                    {"A4", "1"},
                                                    {"B4", "2"},
                                                    {"C4", "B"},
                                                    {"D4", "11"},
                                                    {"E4", "4"},
                                                }));
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_EQ(display.errors()[0].rfind("SecaoLagomir: Linha 3, célula E3 (\"1.234,5\")", 0), 0u)
        << display.errors()[0];
    // Row 2 was applied before the stop and stays applied, so the run is not undone as a whole;
    // row 4 is never reached and B keeps its 0.
    EXPECT_EQ(valores(), (std::vector<std::string>{"A|2016|ITBI|3.0000|-", "B|2016|ITBI|0.0000|-"}));
    EXPECT_TRUE(display.items().empty());
    // A stopped run reports only the error: the closing "Quantidade" message is not shown, even
    // though one row was updated.
    EXPECT_TRUE(display.messages().empty());
}

}  // namespace
