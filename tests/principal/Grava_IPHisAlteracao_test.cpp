/*
 * Runs TFPrincipal::Grava_IPHisAlteracao against a test database and checks what it leaves in
 * IP_HIS_ALTERACOES. The fixture opens the form on that database; one helper makes the call with a
 * fixed company, login and property code, and another reads the table back in key order through
 * the form's own connection. The tests compare the stored columns with the observation, a text of
 * five parts joined by carriage returns, because the two treat the same value differently. The key
 * sequence and a moment that cannot be converted are covered too.
 */
#include <gtest/gtest.h>

#include "banco/DatabaseError.h"
#include "banco/Query.h"
#include "principal/TFPrincipal.h"
#include "support/RecordingDisplay.h"
#include "support/database/TestDatabase.h"

using funcoes::Amount;
using principal::TFPrincipal;
using principal::Variante;

namespace {

class HistoryWriter : public ::testing::Test {
  protected:
    HistoryWriter() : form(display, {db.settings()}) { form.FormCreate(); }

    struct Row {
        std::int64_t codigo;
        std::string empresa, imovel, campo, anterior, novo, login, momento, observacao;
    };

    // Ordering by the key puts the newest row last as long as keys grow, which is what lets a test
    // take rows().back() as the row it has just written.
    std::vector<Row> rows() {
        banco::Query q(form.Conexao);
        std::vector<Row> result;
        for (q.open("select * from IP_HIS_ALTERACOES order by COD_IHA", {}); !q.eof(); q.next()) {
            result.push_back({q.asInteger("COD_IHA"), q.asString("COD_EMP_IHA"), q.asString("COD_IPT_IHA"),
                              q.asString("CAMPO_IHA"), q.asString("VALOR_ANT_IHA"),
                              q.asString("VALOR_AUT_IHA"), q.asString("LOGIN_ALT_IHA"),
                              q.asString("DTA_ALT_IHA"), q.asString("OBS_IHA")});
        }
        return result;
    }

    // The new value comes before the old one, in the order Grava_IPHisAlteracao takes them;
    // swapping them would still compile, since both are Variante.
    void grava(const std::string& campo, const Variante& novo, const Variante& velho,
               const std::string& datahora = "23.12.2014 14:05:09") {
        form.Grava_IPHisAlteracao("1", "RECADASTRA", "000000123", datahora, campo, novo, velho);
    }

    // Members are built in the order declared here, and form's initializer uses both db and
    // display, so form has to stay last. Destruction runs in reverse, so the form goes while the
    // other two still exist.
    testsupport::TestDatabase db;
    testsupport::RecordingDisplay display;
    TFPrincipal form;
};

TEST_F(HistoryWriter, WritesOneRowWithTheObservationOfFiveLines) {
    // Amounts are given in ten-thousandths: 950000 / 10000 is stored as 95 and 800000 / 10000 as
    // 80, with no decimals when there is no fraction.
    grava("ÁREA AUTORIZADA", Amount::fromTenThousandths(950000), Amount::fromTenThousandths(800000));
    const auto written = rows();
    ASSERT_EQ(written.size(), 1u);
    const auto& row = written[0];
    EXPECT_EQ(row.empresa, "1");
    EXPECT_EQ(row.imovel, "000000123");
    EXPECT_EQ(row.campo, "ÁREA AUTORIZADA");
    EXPECT_EQ(row.anterior, "80");
    EXPECT_EQ(row.novo, "95");
    EXPECT_EQ(row.login, "RECADASTRA");
    // The column holds the moment in slashes, while the observation repeats the text as it was
    // passed, with dots.
    EXPECT_EQ(row.momento, "23/12/2014 14:05:09");
    EXPECT_EQ(row.observacao,
              "Campo Alterado = ÁREA AUTORIZADA\rValor Antigo = 80\rValor Novo = 95\r"
              "Usuário que Alterou = RECADASTRA\rData da Alteração = 23.12.2014 14:05:09");
}

TEST_F(HistoryWriter, ValueTextsFollowTheRules) {
    // Longer than the 100 characters the value column keeps: the column gets the first 100, the
    // observation all 150. In the other cases apostrophes are dropped from both values and from
    // the field column, but the observation's field line keeps D'ÁGUA; grave accents and double
    // quotes turn into spaces.
    const std::string longo(150, 'x');
    struct Case {
        const char* name;
        std::string campo;
        Variante novo, velho;
        std::string campoGravado, anterior, novoGravado, linhaCampo, linhaAntigo, linhaNovo;
    } cases[] = {
        {"null old value", "C", Amount::fromTenThousandths(12345), std::monostate{}, "C", "", "1,2345",
         "Campo Alterado = C", "Valor Antigo = ", "Valor Novo = 1,2345"},
        {"150 characters", "C", longo, std::string("a"), "C", "a", longo.substr(0, 100), "Campo Alterado = C",
         "Valor Antigo = a", "Valor Novo = " + longo},
        {"apostrophes", "D'ÁGUA", std::string("OLHO D'AGUA"), std::string("'x'"), "DÁGUA", "x", "OLHO DAGUA",
         "Campo Alterado = D'ÁGUA", "Valor Antigo = x", "Valor Novo = OLHO DAGUA"},
        {"grave accents and quotes", "C", std::string("a`b\"c"), std::string("\"q\""), "C", " q ", "a b c",
         "Campo Alterado = C", "Valor Antigo =  q ", "Valor Novo = a b c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grava(c.campo, c.novo, c.velho);
        // The cases share one table, so each adds a row and the last one belongs to the current
        // case.
        const auto row = rows().back();
        EXPECT_EQ(row.campo, c.campoGravado);
        EXPECT_EQ(row.anterior, c.anterior);
        EXPECT_EQ(row.novo, c.novoGravado);
        EXPECT_EQ(row.observacao,
                  c.linhaCampo + "\r" + c.linhaAntigo + "\r" + c.linhaNovo +
                      "\rUsuário que Alterou = RECADASTRA\rData da Alteração = 23.12.2014 14:05:09");
    }
}

TEST_F(HistoryWriter, ConsecutiveCallsTakeConsecutiveKeys) {
    grava("A", std::string("1"), std::string("0"));
    grava("B", std::string("2"), std::string("1"));
    const auto written = rows();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].codigo, written[0].codigo + 1);
}

TEST_F(HistoryWriter, AMomentInAnotherFormWritesNothing) {
    // A year-first moment with hyphens is refused by an exception, and the empty table shows that
    // no row was left behind by the failed call.
    EXPECT_THROW(grava("A", std::string("1"), std::string("0"), "2014-12-23 14:05:09"),
                 funcoes::ConversionError);
    EXPECT_TRUE(rows().empty());
}

}  // namespace
