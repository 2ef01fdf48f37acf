/*
 * Exercises the RecadastramentoFontezul routine end to end: a fixture seeds properties, areas and
 * characteristics, a test writes a small workbook, and the routine runs against the database. The
 * expectations show the routine removing company 1's characteristic 7010, then going down the
 * rows: column A names a property, column E a quantity, and the property's land area receives 7010
 * anew while its marker moves from 0001 to 0002. Results are read back as joined strings, so one
 * comparison covers both what changed and what had to stay. The tests split by when a failure
 * comes: while the workbook is loaded, nothing is touched; at a later row, the earlier work
 * remains.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

class RecadastramentoFontezul : public testsupport::FormFixture {
  protected:
    void SetUp() override {
        // The codes are nine characters wide, the form to which the routine pads a cell such as
        // "123". Every marker starts at 0001, so a 0002 afterwards can only come from the run.
        for (const char* codigo : {"000000123", "000000456", "000000789"})
            sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_STR_IPT) values (1, ?, '0001')",
                {std::string(codigo)});
        area(5, "T", "000000123");
        // A built area beside land area 5 on the same property: the expected lists hold no row for
        // area 6, which proves that type 'E' receives nothing.
        area(6, "E", "000000123");
        area(7, "T", "000000456");
        // 000000789 has a built area only.
        area(8, "E", "000000789");
        // Characteristics already there.
        caracteristica(901, 1, 5, "7010");
        // A different characteristic on a land area of the same company; it must survive the
        // removal, as must 903, which has the right code but belongs to company 2.
        caracteristica(902, 1, 7, "7011");
        caracteristica(903, 2, 7, "7010");  // another company
    }
    void area(int codigo, const std::string& tipo, const std::string& imovel) {
        sql("insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE) values (?, 1, ?, ?)",
            {std::int64_t{codigo}, tipo, imovel});
    }
    // Descriptor, quantity and login stay null here, which tells seeded rows from those the
    // routine writes. The type is fixed at 'T', so pass only land areas.
    void caracteristica(int codigo, int empresa, int area, const std::string& crt) {
        sql("insert into IP_REL_AREAS (COD_REL, COD_EMP_REL, COD_ARE_REL, TP_ARE_REL, COD_CRT_REL) values "
            "(?, ?, "
            "?, 'T', ?)",
            {std::int64_t{codigo}, std::int64_t{empresa}, std::int64_t{area}, crt});
    }
    // Company, area, type, characteristic, descriptor, quantity, marker, ordered by key (new keys
    // are drawn from 1 on, so they come before the rows already there).
    std::vector<std::string> caracteristicas() {
        // Without coalesce a single null would turn the whole concatenation null. A seeded row
        // therefore reads "1|7|T|7011|-|-|-", and a written one
        // "1|5|T|7010|0001|10.5000|RECADASTRA".
        return coluna(
            "select COD_EMP_REL || '|' || COD_ARE_REL || '|' || TP_ARE_REL || '|' || COD_CRT_REL || '|' || "
            "coalesce(COD_DCR_REL, '-') || '|' || coalesce(cast(QTD_REL as varchar(30)), '-') || '|' || "
            "coalesce(LOGIN_INC_REL, '-') V from IP_REL_AREAS order by COD_REL");
    }
    std::vector<std::string> marcas() {
        return coluna("select COD_IPT || '|' || COD_STR_IPT V from IP_CAD_IPTU order by COD_IPT");
    }
    // The file name is fixed, so a second call within a test writes to the same path as the first.
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "fontezul.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
};

TEST_F(RecadastramentoFontezul, RemovesTheCharacteristicEverywhereThenGivesItToTheListedLandAreas) {
    const auto resumo =
        executa("RecadastramentoFontezul", planilha({
                                               {"A2", "123"},
                                               {"E2", "10.5"},
                                               {"A3", "000000123"},  // the same property again
                                               {"E3", "2,25"},
                                               {"A4", ""},  // skipped
                                               {"E4", "x"},
                                               {"A5", " 4560000000 "},  // cut to nine characters
                                               {"E5", "1"},
                                           }));
    // Row 5 names property 456000000, which has no land area: the run stops there.
    EXPECT_FALSE(resumo.concluida);
    // An ASSERT, because the next check indexes the first error and must not run on an empty list.
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_EQ(display.errors()[0],
              "RecadastramentoFontezul: Linha 5: o imóvel 456000000 não tem área de terreno (TP_ARE 'T')");
    // Seeded row 901 is gone, and area 5 has two new rows: a property listed twice receives the
    // characteristic twice, with quantities neither merged nor replaced. Both decimal signs are
    // accepted: "10.5" gives 10.5000 and "2,25" gives 2.2500.
    EXPECT_EQ(caracteristicas(), (std::vector<std::string>{"1|5|T|7010|0001|10.5000|RECADASTRA",
                                                           "1|5|T|7010|0001|2.2500|RECADASTRA",
                                                           "1|7|T|7011|-|-|-", "2|7|T|7010|-|-|-"}));
    // Property 000000456 keeps 0001 because the cell in row 5 was cut to 456000000, a different
    // key.
    EXPECT_EQ(marcas(), (std::vector<std::string>{"000000123|0002", "000000456|0001", "000000789|0001"}));
    // The label already shows the key of the failing row, so it is set before the land area is
    // found missing.
    EXPECT_EQ(form.Label5.Caption(), "456000000");
}

// Both quantities are ties at the fourth decimal, one in each direction: 1.00005 lies between
// 1.0000 and 1.0001 and goes down to the even 0, while 0.00015 lies between 0.0001 and 0.0002 and
// goes up to the even 2. Rounding halves up would fail the first, cutting digits the second.
TEST_F(RecadastramentoFontezul, RoundsTheQuantityAndMarksEveryListedProperty) {
    const auto resumo = executa("RecadastramentoFontezul", planilha({
                                                               {"A2", "456"},
                                                               {"E2", "1,00005"},  // a tie: to the even digit
                                                               {"A3", "123"},
                                                               {"E3", "0.00015"},
                                                           }));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // New keys follow the order of the workbook, so area 7 from row 2 comes before area 5 from row
    // 3.
    EXPECT_EQ(caracteristicas(), (std::vector<std::string>{"1|7|T|7010|0001|1.0000|RECADASTRA",
                                                           "1|5|T|7010|0001|0.0002|RECADASTRA",
                                                           "1|7|T|7011|-|-|-", "2|7|T|7010|-|-|-"}));
    EXPECT_EQ(marcas(), (std::vector<std::string>{"000000123|0002", "000000456|0002", "000000789|0001"}));
    // The closing message counts the rows applied, here two.
    EXPECT_EQ(display.messages(), std::vector<std::string>{"Quantidade 2"});
}

TEST_F(RecadastramentoFontezul, APropertyWithoutLandAreaStopsTheRunNamingItAndItsRow) {
    const auto resumo = executa("RecadastramentoFontezul", planilha({
                                                               {"A2", "123"},
                                                               {"E2", "3"},
                                                               {"A3", "789"},  // a built area only
                                                               {"E3", "4"},
                                                               {"A4", "456"},
                                                               {"E4", "5"},
                                                           }));
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    EXPECT_EQ(display.errors()[0],
              "RecadastramentoFontezul: Linha 3: o imóvel 000000789 não tem área de terreno (TP_ARE 'T')");
    // The removal and the row before stay; the rows after are not reached.
    EXPECT_EQ(caracteristicas(), (std::vector<std::string>{"1|5|T|7010|0001|3.0000|RECADASTRA",
                                                           "1|7|T|7011|-|-|-", "2|7|T|7010|-|-|-"}));
    EXPECT_EQ(marcas(), (std::vector<std::string>{"000000123|0002", "000000456|0001", "000000789|0001"}));
    // The closing count is shown only by a run that reaches the end.
    EXPECT_TRUE(display.messages().empty());
}

// The characteristic is removed once the workbook is open and every cell of its rows converts: a
// workbook that cannot be read, or that holds a cell the routine cannot convert, removes nothing.
TEST_F(RecadastramentoFontezul, AWorkbookThatCannotBeLoadedRemovesNothing) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> celulas;  // none: no workbook at all
        std::vector<std::string> nomeados;                         // in the message
    };
    // The second case has two bad cells, in rows 3 and 5, and expects both in a single message:
    // loading collects the failures instead of stopping at the first. Row 2 is valid, so an early
    // removal or a partial run would show up in the tables.
    const Caso casos[] = {
        {"no workbook", {}, {"nao-existe.xlsx"}},
        {"a quantity that is no number and a code outside WIN1252",
         {{"A2", "123"},
          {"E2", "1"},
          {"A3", "456"},
          {"E3", "abc"},
          {"A4", ""},  // skipped: its E is not converted
          {"E4", "x"},
          {"A5", "78\xE2\x9C\x93"},
          {"E5", "2"}},
         {"2 células", "Linha 3, célula E3 (\"abc\")", "Linha 5, célula A5 (\"78\xE2\x9C\x93\")"}},
    };
    // Taken before any run and compared after each case; seeded row 901 is what a premature
    // removal would delete.
    const auto antes = caracteristicas();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Each case expects exactly one error, so what the previous case displayed has to go
        // first.
        display.events.clear();
        const std::string caminho =
            caso.celulas.empty() ? (dir / "nao-existe.xlsx").string() : planilha(caso.celulas);
        const auto resumo = executa("RecadastramentoFontezul", caminho);
        EXPECT_FALSE(resumo.concluida);
        ASSERT_EQ(display.errors().size(), 1u);
        const std::string erro = display.errors()[0];
        for (const std::string& nomeado : caso.nomeados)
            EXPECT_NE(erro.find(nomeado), std::string::npos) << erro;
        // E4 holds "x", which is no number, but its row has an empty code; naming it would mean
        // that skipped rows are converted too.
        EXPECT_EQ(erro.find("E4"), std::string::npos) << erro;
        EXPECT_EQ(caracteristicas(), antes);
        EXPECT_EQ(marcas(), (std::vector<std::string>{"000000123|0001", "000000456|0001", "000000789|0001"}));
    }
}

}  // namespace
