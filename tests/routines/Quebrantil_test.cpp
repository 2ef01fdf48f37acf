/*
 * Runs the Quebrantil routine on a small workbook and checks which rows of IP_CAD_AREAS change
 * zone. SetUp seeds properties that differ in street, neighbourhood or block, with areas that
 * differ in type or company. A test then writes the workbook, passes its path to executa and
 * compares zonas() with the expected text. In the workbook column A holds the street, D the new
 * zone, E the blocks and F the neighbourhoods. Both outcomes are covered: a run that completes,
 * and one that stops on a bad code and leaves the zones as they were.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

class Quebrantil : public testsupport::FormFixture {
  protected:
    // Properties 1 and 2 differ only in how block 3 is written ("3" and "00003"), so a block
    // filter has to match both spellings. Property 4 has an empty block, which the list in E3
    // reaches through its padded form 00000.
    void SetUp() override {
        // Property, street, neighbourhood, block.
        imovel("000000001", 10, 1, "3");
        imovel("000000002", 10, 1, "00003");
        imovel("000000003", 10, 2, "3");
        imovel("000000004", 10, 3, "");
        imovel("000000005", 20, 1, "1");
        imovel("000000006", 30, 1, "1");
        imovel("000000007", 10, 1, "4");
        // Area, company, type, property.
        area(1, 1, "T", "000000001");
        area(2, 1, "T", "000000002");
        area(3, 1, "T", "000000003");
        area(4, 1, "T", "000000004");
        area(5, 1, "T", "000000005");
        area(6, 1, "E", "000000005");  // a built area keeps its zone
        area(7, 1, "T", "000000006");
        area(8, 1, "T", "000000007");
        area(9, 2, "T", "000000005");  // another company
    }
    void imovel(const std::string& codigo, int logradouro, int bairro, const std::string& quadra) {
        sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_LOG_IPT, COD_BAI_IPT, QUADRA_IPT) values (1, "
            "?, ?, "
            "?, ?)",
            {codigo, std::int64_t{logradouro}, std::int64_t{bairro}, quadra});
    }
    // Starts the area in zone 'Z0', a value no padded zone number can produce, so an area the run
    // did not touch stands out in the result.
    void area(int codigo, int empresa, const std::string& tipo, const std::string& imovel) {
        sql("insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE) values (?, ?, "
            "?, ?, "
            "'Z0')",
            {std::int64_t{codigo}, std::int64_t{empresa}, tipo, imovel});
    }
    std::vector<std::string> zonas() {
        // LOGIN_ALT_ARE is null until the routine marks the area; without the coalesce the whole
        // concatenated text would be null.
        return coluna(
            "select COD_ARE || '|' || COD_ZNA_ARE || '|' || coalesce(LOGIN_ALT_ARE, '-') V from "
            "IP_CAD_AREAS order by COD_ARE");
    }
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "quebrantil.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
};

TEST_F(Quebrantil, MovesTheLandAreasOfEachStreetLimitedToTheListedNeighbourhoodsAndBlocks) {
    const auto resumo = executa("Quebrantil", planilha({
                                                  {"A2", "20"},  // the whole street, empty zone
                                                  {"D2", ""},
                                                  {"A3", "10"},
                                                  {"D3", "77"},
                                                  {"E3", "3,"},  // block 3 and, after the comma, 00000
                                                  {"F3", "1, 3"},
                                                  {"A4", " 30 "},
                                                  {"D4", "5"},
                                                  {"A5", ""},  // skipped
                                                  {"D5", "9"},
                                                  {"A6", "10"},
                                                  {"D6", "88"},
                                                  {"E6", " 03 "},
                                                  {"F6", "2"},
                                                  {"A7", "30"},  // the same street again: the last row wins
                                                  {"D7", "6"},
                                              }));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // Row 3 moves areas 1, 2 and 4: neighbourhoods 1 and 3, blocks 00003 and 00000. Area 3 is in
    // neighbourhood 2, so it waits for row 6. Area 8 is in block 4, which no row lists. Area 7
    // gets 00005 from row 4, then 00006 from row 7.
    EXPECT_EQ(zonas(), (std::vector<std::string>{"1|00077|#RECADA#", "2|00077|#RECADA#", "3|00088|#RECADA#",
                                                 "4|00077|#RECADA#", "5|00000|#RECADA#", "6|Z0|-",
                                                 "7|00006|#RECADA#", "8|Z0|-", "9|Z0|-"}));
    // Counts rows with a street (2, 3, 4, 6 and 7), not areas: six areas moved.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 5"});
    // The street is shown for every row, also when it is empty.
    ASSERT_GE(display.progresso.size(), 4u);
    EXPECT_EQ(display.progresso[2].chave, "30");
    EXPECT_EQ(display.progresso[3].chave, "");
    EXPECT_EQ(form.Label5.Caption(), "");
    EXPECT_EQ(form.Label1.Caption(), "2899");
    EXPECT_FALSE(form.Conexao.inTransaction());
}

// The run is one transaction: a street or neighbourhood that is not a number undoes every row.
TEST_F(Quebrantil, ACodeThatIsNotANumberStopsTheRunAndUndoesEveryRow) {
    // Both rounds use the same seeded database, so the second also depends on the first having
    // been undone.
    for (const auto& [endereco, texto] : {std::pair{"F3", "1,x"}, std::pair{"A3", "dez"}}) {
        display.events.clear();
        std::vector<std::pair<std::string, std::string>> celulas{
            {"A2", "20"}, {"D2", "1"}, {"A3", "10"}, {"D3", "2"}, {"F3", "1"}};
        // Bound by reference, so the assignment changes the cell in the list that planilha writes.
        for (auto& [celula, valor] : celulas)
            if (celula == endereco) valor = texto;

        const auto resumo = executa("Quebrantil", planilha(celulas));
        EXPECT_FALSE(resumo.concluida);
        ASSERT_EQ(display.errors().size(), 1u);
        EXPECT_EQ(display.errors()[0].rfind(std::string("Quebrantil: Linha 3, célula ") + endereco, 0), 0u)
            << display.errors()[0];
        // Area 5 belongs to street 20, which row 2 moves before row 3 fails; Z0 here shows that
        // the earlier update was rolled back.
        EXPECT_EQ(valor("select COD_ZNA_ARE V from IP_CAD_AREAS where COD_ARE = 5"), "Z0");
        EXPECT_TRUE(display.messages().empty());
        EXPECT_FALSE(form.Conexao.inTransaction());
    }
}

}  // namespace
