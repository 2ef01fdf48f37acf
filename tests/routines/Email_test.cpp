/*
 * Runs the "Email" routine on small workbooks and checks the contacts it leaves in CADCONTATOS.
 * Each test writes its cells to a workbook, passes the path to the routine and reads the table
 * back as one text per contact. The run's summary and the form's display are then checked against
 * the same rows, so a row counted as applied must also appear in the table.
 */
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

class Email : public testsupport::FormFixture {
  protected:
    // Registrations are stored as digits only, while the workbooks also write them punctuated:
    // "123.456.789-01" has to find client 1.
    void SetUp() override {
        cliente(1, "12345678901");
        cliente(2, "11222333000181");
        cliente(3, "55566677788");
        cliente(4, "55566677788");  // two clients with one registration
    }
    void cliente(int codigo, const std::string& cadastro) {
        sql("insert into CLIENTES (CODCLI, CADASTRO) values (?, ?)", {std::int64_t{codigo}, cadastro});
    }
    // Any null operand makes a whole concatenation null, so nullable columns go through coalesce:
    // "-" stands for null and nothing between the bars for an empty text. The three phones are
    // joined first, so a single null among them already gives "-".
    std::vector<std::string> contatos() {
        return coluna(
            "select NLANCA || '|' || CODCLI || '|' || NOME || '|' || coalesce(TIPOCONTATO, '-') || '|' || "
            "coalesce(EMAIL, '-') || '|' || coalesce(FONE || FONE1 || FONE2, '-') V from CADCONTATOS order "
            "by NLANCA");
    }
    std::string planilha(const std::vector<std::pair<std::string, std::string>>& celulas) {
        const auto path = dir / "email.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }
};

TEST_F(Email, AddsOneContactPerRowWithConsecutiveEntryNumbersAfterTheLargest) {
    // Starting at 7 with a single row tells the largest number plus one (8) apart from a count of
    // rows plus one (2).
    sql("insert into CADCONTATOS (NLANCA, CODCLI, NOME) values (7, 1, 'Antigo')");
    const auto resumo =
        executa("Email", planilha({
                             {"B2", "123.456.789-01"},
                             {"C2", " Ana "},
                             {"D2", ""},  // an empty first address: the text begins with ";"
                             {"E2", " a@x.com "},
                             {"B3", "999.999.999-99"},  // no such client: no entry number used
                             {"C3", "Ninguém"},
                             {"B4", "12345678901"},  // the same client again
                             {"C4", "Ana"},
                             {"D4", "d@x"},
                             {"F4", "f@x"},
                             {"G4", "g@x"},
                             {"B5", "123.456.789-01"},  // no address at all
                             {"C5", "Ana"},
                             {"B6", "sem número"},  // no digits: skipped
                             {"D6", "x@x"},
                             {"B7", "555.666.777-88"},  // two clients: one contact
                             {"C7", "Bia"},
                             {"B249", "11.222.333/0001-81"},  // the last row read
                             {"C249", "Empresa"},
                             {"D249", "e@x"},
                             {"B250", "12345678901"},  // never read
                         }));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    const auto lista = contatos();
    // Stops the test here if a contact is missing, since the lines below index the list.
    ASSERT_EQ(lista.size(), 6u);
    EXPECT_EQ(lista[0], "7|1|Antigo|-|-|-");
    EXPECT_EQ(lista[1], "8|1|Ana|02 - Folha de Pagamento|;a@x.com|");
    // E4 has no cell, and no second ";" appears between d@x and f@x.
    EXPECT_EQ(lista[2], "9|1|Ana|02 - Folha de Pagamento|d@x;f@x;g@x|");
    // Without addresses EMAIL is an empty text, not null, which would show as "-".
    EXPECT_EQ(lista[3], "10|1|Ana|02 - Folha de Pagamento||");
    // Clients 3 and 4 share the registration, so either may be chosen, but only one contact and
    // one number may result.
    EXPECT_TRUE(lista[4] == "11|3|Bia|02 - Folha de Pagamento||" ||
                lista[4] == "11|4|Bia|02 - Folha de Pagamento||")
        << lista[4];
    EXPECT_EQ(lista[5], "12|2|Empresa|02 - Folha de Pagamento|e@x|");
    EXPECT_TRUE(display.messages().empty());  // no closing message
    // Rows 2, 4, 5, 7 and 249; the sixth contact in the list is the one inserted before the run.
    EXPECT_EQ(resumo.linhasAplicadas, 5u);    // what the command line's summary reports
    EXPECT_FALSE(form.Conexao.inTransaction());
}

// With no rows there is no largest number to add to, so this start is checked separately.
TEST_F(Email, AnEmptyTableGivesTheFirstContactTheEntryNumberOne) {
    const auto resumo = executa("Email", planilha({{"B2", "12345678901"}, {"C2", "Ana"}, {"D2", "a@x"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(contatos(), std::vector<std::string>{"1|1|Ana|02 - Folha de Pagamento|a@x|"});
}

// A contact the database refuses is listed with its row and the database's message; its entry
// number is not used again and later writes do not send it again.
TEST_F(Email, ARefusedContactIsListedOnceAndTheRunGoesOn) {
    const auto resumo = executa("Email", planilha({
                                             {"B2", "12345678901"},
                                             {"C2", std::string(101, 'n')},  // too long for NOME
                                             {"B3", "12345678901"},
                                             {"C3", "Ana"},
                                             {"B4", "11222333000181"},
                                             {"C4", "Empresa"},
                                         }));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // Number 1 went to the refused row 2, so the accepted rows hold 2 and 3.
    EXPECT_EQ(contatos(), (std::vector<std::string>{"2|1|Ana|02 - Folha de Pagamento||",
                                                    "3|2|Empresa|02 - Folha de Pagamento||"}));
    ASSERT_EQ(display.items().size(), 1u);
    // Finding the text at position 0 means the item begins with it; what follows is the database's
    // own message.
    EXPECT_EQ(display.items()[0].rfind("Linha 2: CADCONTATOS recusou a linha: ", 0), 0u)
        << display.items()[0];
    EXPECT_NE(display.items()[0].find("truncation"), std::string::npos) << display.items()[0];
    EXPECT_EQ(resumo.linhasListadas, 1u);
    EXPECT_EQ(resumo.linhasAplicadas, 2u);
}

}  // namespace
