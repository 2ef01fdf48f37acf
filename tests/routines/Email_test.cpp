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

// Contacts refused in the middle of a batch of inserts: each is listed once with its row, its
// record says so and keeps nothing of it, and the contacts around it are written, their entry
// numbers as the rows gave them; a dry run lists the same rows and writes nothing.
TEST_F(Email, ContactsRefusedInTheMiddleOfABatchAreListedAndTheContactsAroundThemWritten) {
    const auto path = planilha({
        {"B2", "12345678901"},
        {"C2", "Ana"},
        {"B3", "11222333000181"},
        {"C3", std::string(101, 'n')},  // too long for NOME
        {"B4", "12345678901"},
        {"C4", std::string(120, 'm')},  // too long too
        {"B5", "999"},                  // no such client
        {"B6", "12345678901"},
        {"C6", "Bia"},
    });
    for (const bool simulacao : {true, false}) {
        SCOPED_TRACE(simulacao ? "dry run" : "run");
        display.events.clear();
        const auto resumo = executa("Email", path, simulacao);
        ASSERT_TRUE(resumo.concluida) << resumo.erro;
        const std::vector<std::string> escritos{"1|1|Ana|02 - Folha de Pagamento||",
                                                "4|1|Bia|02 - Folha de Pagamento||"};
        EXPECT_EQ(contatos(), simulacao ? std::vector<std::string>{} : escritos);
        const auto itens = display.items();
        ASSERT_EQ(itens.size(), 2u);
        for (std::size_t i = 0; i < itens.size(); ++i) {
            EXPECT_EQ(itens[i].rfind("Linha " + std::to_string(i + 3) + ": CADCONTATOS recusou a linha: ", 0),
                      0u)
                << itens[i];
            EXPECT_NE(itens[i].find("truncation"), std::string::npos) << itens[i];
        }
        EXPECT_EQ(resumo.linhasListadas, 2u);
        EXPECT_EQ(resumo.linhasAplicadas, 2u);
        EXPECT_EQ(resumo.linhasIgnoradas, 1u);
        EXPECT_EQ(resumo.linhasComErro, 0u);
        std::vector<std::string> situacoes;
        std::uint64_t instrucoesDaAplicada = 0;
        for (const auto& registro : form.UltimoRelatorio().registros) {
            if (registro.numero < 2 || registro.numero > 6) continue;
            situacoes.push_back(std::string(principal::nomeSituacao(registro.situacao)));
            if (registro.numero == 2) instrucoesDaAplicada = registro.instrucoes;
            if (registro.situacao != principal::Situacao::Listada) continue;
            EXPECT_EQ(registro.mensagem, itens[registro.numero == 3 ? 0 : 1]);
            EXPECT_TRUE(registro.mudancas.empty());
            EXPECT_EQ(registro.linhasAlteradas, 0u);
            // The lookup of its client ran; its refused insert counts as not run.
            EXPECT_EQ(registro.instrucoes + 1, instrucoesDaAplicada);
        }
        const auto aplicada = std::string(principal::nomeSituacao(
            simulacao ? principal::Situacao::SeriaAplicada : principal::Situacao::Aplicada));
        const auto listada = std::string(principal::nomeSituacao(principal::Situacao::Listada));
        EXPECT_EQ(situacoes,
                  (std::vector<std::string>{
                      aplicada, listada, listada,
                      std::string(principal::nomeSituacao(principal::Situacao::Ignorada)), aplicada}));
    }
}

}  // namespace
