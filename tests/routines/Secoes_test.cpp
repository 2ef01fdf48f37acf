/*
 * Runs the Secoes routine over a small workbook and reads IP_SECAO back to see which sections got
 * a new factor. Each test inserts its sections first, writes the cells to a file in the fixture's
 * directory and passes that path to executa. The outcome is then checked in three places that have
 * to agree: the table, the summary returned by the run, and what the form and display show.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

class Secoes : public testsupport::FormFixture {
  protected:
    // Sections start with factor 1 and no login, so one the routine leaves alone reads back as
    // "1.000000|-".
    void secao(int empresa, int ano, const std::string& setor, const std::string& quadra, int logradouro,
               const std::string& codigo) {
        sql("insert into IP_SECAO (COD_EMP_SCO, ANO_STR_SCO, SETOR_SCO, QUADRA_SCO, COD_LOG_SCO, CODD_SCO, "
            "FATVALORIZACAOEDIF_SCO) values (?, ?, ?, ?, ?, ?, 1)",
            {std::int64_t{empresa}, std::int64_t{ano}, setor, quadra, std::int64_t{logradouro}, codigo});
    }
    // Block and street are left out of the text, so test data must differ in the columns shown.
    // The coalesce is needed because joining a null login would turn the whole line into null.
    // Code sorts before year, which puts C of 2015 after B of 2016.
    std::vector<std::string> secoes() {
        return coluna(
            "select COD_EMP_SCO || '|' || ANO_STR_SCO || '|' || SETOR_SCO || '|' || CODD_SCO || '|' || "
            "cast(FATVALORIZACAOEDIF_SCO as varchar(30)) || '|' || coalesce(LOGIN_INC_SCO, '-') V from "
            "IP_SECAO "
            "order by COD_EMP_SCO, CODD_SCO, ANO_STR_SCO");
    }
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "secoes.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
};

TEST_F(Secoes, SetsTheFactorOfBothYearsAsWrittenComparingSectorAndBlockAsTheCellsHoldThem) {
    secao(1, 2014, "001", "002", 10, "A");  // another year: kept
    secao(1, 2015, "001", "002", 10, "A");
    secao(1, 2016, "001", "002", 10, "A");
    secao(2, 2016, "001", "002", 10, "A");  // another company: kept
    secao(1, 2016, "7", "8", 20, "B");      // only in 2016
    secao(1, 2015, "001", "002", 30, "C");  // matched on row 200 only: never read

    const auto resumo = executa(
        "Secoes",
        planilha({
            {"A2", "001"},      {"B2", "002"},  {"C2", "A"},     {"D2", "10"},
            {"F2", "1,123456"}, {"A3", "7"},    {"B3", "8"},     {"C3", "B"},
            {"D3", " 20 "},     {"F3", "2.5"},  {"A4", "1"},  // no leading zeros added: matches nothing
            {"B4", "2"},        {"C4", "A"},    {"D4", "10"},    {"F4", "9"},
            {"A5", ""},  // skipped, whatever the rest holds
            {"D5", "x"},        {"F5", "x"},    {"A200", "001"}, {"B200", "002"},
            {"C200", "C"},      {"D200", "30"}, {"F200", "9"},
        }));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(secoes(), (std::vector<std::string>{"1|2014|001|A|1.000000|-", "1|2015|001|A|1.123456|MM",
                                                  "1|2016|001|A|1.123456|MM", "1|2016|7|B|2.500000|MM",
                                                  "1|2015|001|C|1.000000|-", "2|2016|001|A|1.000000|-"}));
    // Counts sheet rows that found a section, not sections changed: row 2 changes two and row 3
    // one, yet the total is 2. Row 4 matches nothing and adds nothing.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 2"});
    EXPECT_EQ(form.Label1.Caption(), "199");
}

TEST_F(Secoes, AFactorOrStreetThatIsNotANumberStopsTheRunAndEarlierRowsStay) {
    secao(1, 2015, "001", "002", 10, "A");
    secao(1, 2015, "001", "002", 11, "B");
    for (const auto& [letra, texto, celula] : {std::tuple{"F", "", "F3"}, std::tuple{"D", "onze", "D3"}}) {
        // Undoes the previous pass, which left section A at 3 with a login.
        sql("update IP_SECAO set FATVALORIZACAOEDIF_SCO = 1, LOGIN_INC_SCO = null");
        std::vector<std::pair<std::string, std::string>> celulas{
            {"A2", "001"}, {"B2", "002"}, {"C2", "A"}, {"D2", "10"}, {"F2", "3"},
            {"A3", "001"}, {"B3", "002"}, {"C3", "B"}, {"D3", "11"}, {"F3", "4"}};
        for (auto& [endereco, valor] : celulas)
            if (endereco == std::string(letra) + "3") valor = texto;
        // Without this the second pass would still hold the first pass's error, and the check for
        // exactly one would fail.
        display.events.clear();

        const auto resumo = executa("Secoes", planilha(celulas));
        EXPECT_FALSE(resumo.concluida);
        ASSERT_EQ(display.errors().size(), 1u);
        // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
        // rest of the message free.
        EXPECT_EQ(display.errors()[0].rfind(std::string("Secoes: Linha 3, célula ") + celula, 0), 0u)
            << display.errors()[0];
        // Row 2 was already stored when row 3 failed, so A holds 3 while B keeps its 1.
        EXPECT_EQ(coluna("select CODD_SCO || cast(FATVALORIZACAOEDIF_SCO as varchar(30)) V from IP_SECAO "
                         "order by CODD_SCO"),
                  (std::vector<std::string>{"A3.000000", "B1.000000"}));
    }
}

}  // namespace
