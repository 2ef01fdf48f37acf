#include <gtest/gtest.h>

#include "support/database/FormFixture.h"

namespace {

class VerificaContribuintes : public testsupport::FormFixture {
  protected:
    void contribuinte(int empresa, const std::string& codigo, const banco::Param& documento,
                      const banco::Param& marca = banco::Null{}) {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, LOGIN_ALT_CNT) values (?, ?, ?, "
            "?)",
            {std::int64_t{empresa}, codigo, documento, marca});
    }
    std::string marca(int empresa, const std::string& codigo) {
        return valor(
            "select coalesce(LOGIN_ALT_CNT, '-') V from GR_CONTRIBUINTES where COD_EMP_CNT = ? and "
            "COD_CNT = ?",
            {std::int64_t{empresa}, codigo});
    }
};

TEST_F(VerificaContribuintes, MarksEveryTaxpayerWhoseDigitsAreNoValidCpfOrCnpj) {
    struct Caso {
        std::string codigo;
        banco::Param documento;
        std::string marcaAntes;  // "-": none
        std::string marcaDepois;
    };
    const std::vector<Caso> casos = {
        {"000000001", std::string("52998224725"), "ANTES", "ANTES"},        // valid CPF: untouched
        {"000000002", std::string("529.982.247-25"), "-", "-"},             // punctuated, valid digits
        {"000000003", std::string("52998224724"), "-", "INVALIDO"},         // wrong check digit
        {"000000004", std::string("11.222.333/0001-81"), "-", "-"},         // valid CNPJ
        {"000000005", std::string("11222333000182"), "ANTES", "INVALIDO"},  // wrong check digit
        {"000000006", std::string("112223330001"), "-", "INVALIDO"},        // 12 digits
        {"000000007", std::string("1122233300018"), "-", "INVALIDO"},       // 13 digits
        {"000000008", std::string(""), "-", "INVALIDO"},
        {"000000009", banco::Null{}, "-", "INVALIDO"},
        {"000000010", std::string("111.111.111-11"), "-", "INVALIDO"},      // equal digits, check digits fit
        {"000000011", std::string("sem documento"), "-", "INVALIDO"},       // no digits at all
        {"000000012", std::string(" 52998224725 "), "-", "-"},              // blanks around the digits
        {"000000013", std::string("52998224725"), "INVALIDO", "INVALIDO"},  // valid: an earlier mark stays
    };
    for (const auto& c : casos)
        contribuinte(1, c.codigo, c.documento,
                     c.marcaAntes == "-" ? banco::Param(banco::Null{}) : banco::Param(c.marcaAntes));

    const auto resumo = executa("VerificaContribuintes");
    ASSERT_TRUE(resumo.concluida) << resumo.erro;

    for (const auto& c : casos) EXPECT_EQ(marca(1, c.codigo), c.marcaDepois) << c.codigo;
    EXPECT_EQ(resumo.linhasLidas, casos.size());
    EXPECT_EQ(resumo.linhasAplicadas, 8u);
    EXPECT_TRUE(display.messages().empty());  // no closing message
    EXPECT_EQ(form.Label1.Caption(), "0");    // no progress on the form
}

// Company 2 is walked and checked too, but the mark only lands on the company-1 taxpayer of the
// same code.
TEST_F(VerificaContribuintes, AnotherCompanysTaxpayerMarksOnlyTheCompanyOneCode) {
    contribuinte(1, "000000001", std::string("52998224725"));
    contribuinte(2, "000000001", std::string("123"));  // invalid: marks company 1's 000000001
    contribuinte(2, "000000002", std::string("123"));  // invalid, but company 1 has no 000000002
    contribuinte(1, "000000003", std::string("52998224725"));
    contribuinte(2, "000000003", std::string("52998224725"));

    const auto resumo = executa("VerificaContribuintes");
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(marca(1, "000000001"), "INVALIDO");
    EXPECT_EQ(marca(2, "000000001"), "-");
    EXPECT_EQ(marca(2, "000000002"), "-");
    EXPECT_EQ(marca(1, "000000003"), "-");
    EXPECT_EQ(resumo.linhasLidas, 5u);
}

// Every mark is committed as its taxpayer is done; the walk over the taxpayers goes on to the end.
TEST_F(VerificaContribuintes, TheWalkReachesEveryTaxpayerAcrossTheCommitsOfTheMarks) {
    // Every third document is valid.
    sql("execute block as declare i integer = 1; begin while (i <= 300) do begin "
        "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT) "
        "values (1, lpad(:i, 9, '0'), iif(mod(:i, 3) = 0, '52998224725', '1')); i = i + 1; end end");
    const auto resumo = executa("VerificaContribuintes");
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(resumo.linhasLidas, 300u);
    EXPECT_EQ(valor("select count(*) V from GR_CONTRIBUINTES where LOGIN_ALT_CNT = 'INVALIDO'"), "200");
    EXPECT_EQ(valor("select max(COD_CNT) V from GR_CONTRIBUINTES where LOGIN_ALT_CNT = 'INVALIDO'"),
              "000000299");
    EXPECT_FALSE(form.Conexao.inTransaction());
}

TEST_F(VerificaContribuintes, ADryRunCountsTheMarksAndWritesNone) {
    contribuinte(1, "000000001", std::string("1"));
    contribuinte(1, "000000002", std::string("52998224725"));
    contribuinte(1, "000000003", std::string("2"));
    const auto resumo = executa("VerificaContribuintes", {}, /*simulacao=*/true);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(resumo.linhasLidas, 3u);
    EXPECT_EQ(resumo.linhasAplicadas, 2u);
    EXPECT_EQ(marca(1, "000000001"), "-");
    EXPECT_EQ(marca(1, "000000003"), "-");
    EXPECT_FALSE(form.Conexao.inTransaction());
}

// A decimal separator among the digits the validator reads stops the check on that taxpayer;
// the marks before it stay.
TEST_F(VerificaContribuintes, ADocumentTheValidatorCannotReadStopsNamingItsTaxpayer) {
    contribuinte(1, "000000001", std::string("1"));
    contribuinte(1, "000000002", std::string("123,4567890"));
    contribuinte(1, "000000003", std::string("1"));

    const auto resumo = executa("VerificaContribuintes");
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(marca(1, "000000001"), "INVALIDO");
    EXPECT_EQ(marca(1, "000000002"), "-");
    EXPECT_EQ(marca(1, "000000003"), "-");
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_EQ(erro.rfind("VerificaContribuintes: Linha 2: ", 0), 0u) << erro;
    EXPECT_NE(erro.find("000000002"), std::string::npos) << erro;
    EXPECT_NE(erro.find("'','' is not a valid integer value"), std::string::npos) << erro;
    EXPECT_FALSE(form.Conexao.inTransaction());
}

}  // namespace
