/*
 * Checks a routine that walks the revenues of guide 99 and shows the debt of each one whose origin
 * has no installment open on 4 January 2013. The helpers build an installment, its revenues and
 * its debt as separate rows, so a test can leave out or spoil exactly one of them. Debts of guide
 * 99 are what the routine may show; the installments in the 5000s are candidates that can satisfy
 * an origin. The debts shown are compared after sorting, and the closing "0" is stripped first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/database/FormFixture.h"

namespace {

using banco::Date;
using banco::Null;
using banco::Param;

// Dates differ only by day, which keeps them easy to place around the reference day, the 4th.
Date janeiro2013(int dia) { return Date{2013, 1, dia}; }

// The defaults describe an installment that counts as open on the reference date: situation 2,
// flag "S", generated on the 1st. A test names only what differs. Designated initializers must
// follow the order of declaration, so moving a field here can break the lists below.
struct Parcela {
    int divida;
    int guia = 1;
    std::string parce = "S";
    Param situacao = std::int64_t{2};
    Param dataParce = Null{};
    Param dataMovim = Null{};
    Param dataCancela = Null{};
    Param dataGeracao = janeiro2013(1);
    Param dataInscri = Null{};
    Param dataVenci = Null{};
    int empresa = 1;
};

class VerificaDiferenca : public testsupport::FormFixture {
  protected:
    // Both companies need revenue code 10 because receita() writes that code for either of them.
    // The base class is built first, so sql is ready to use here.
    VerificaDiferenca() {
        sql("insert into GR_RECEITA (COD_EMP_REC, COD_REC) values (1, 10)");
        sql("insert into GR_RECEITA (COD_EMP_REC, COD_REC) values (2, 10)");
    }

    // Installment number 1 and type 0 are fixed here and in receita(), so the two rows belong
    // together when company and debt agree.
    void parcela(const Parcela& p) {
        sql("insert into FI_PARCELA (COD_EMP_PAR, COD_DIV_PAR, PARCELA_PAR, TP_PAR, NGUIA_PAR, PARCE_PAR, "
            "SITUACAO_PAR, DATAPARCE_PAR, DATAMOVIM_PAR, DATACANCELA_PAR, DATAGERACAO_PAR, DATAINSCRI_PAR, "
            "DATAVENCI) values (?, ?, 1, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {std::int64_t{p.empresa}, std::int64_t{p.divida}, std::int64_t{p.guia}, p.parce, p.situacao,
             p.dataParce, p.dataMovim, p.dataCancela, p.dataGeracao, p.dataInscri, p.dataVenci});
    }
    void receita(int divida, const Param& origem, int situacao = 2, int empresa = 1) {
        sql("insert into FI_RECEITAS (COD_EMP_FRC, COD_DIV_FRC, PARCELA_PAR_FRC, TP_PAR_FRC, COD_REC_FRC, "
            "CODORIGEM_FRC, SITUACAO_FRC, LVALOR_FRC) values (?, ?, 1, 0, 10, ?, ?, 12.5)",
            {std::int64_t{empresa}, std::int64_t{divida}, origem, std::int64_t{situacao}});
    }
    // Kept apart from parcela() so that a case can have an installment and revenue with no debt
    // row behind them.
    void divida(int codigo, int empresa = 1) {
        sql("insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV) values (?, ?)",
            {std::int64_t{empresa}, std::int64_t{codigo}});
    }
    // An installment of guide 99 with one revenue of each origin; in situation 26 it never counts
    // as a match for itself.
    void daGuia(int codigo, const std::vector<Param>& origens) {
        // Guide 99 with flag "N" is what puts the installment on the walk.
        parcela({.divida = codigo, .guia = 99, .parce = "N", .situacao = std::int64_t{26}});
        for (const auto& origem : origens) receita(codigo, origem);
    }
    // The messages but the closing one, sorted (the walk has no order).
    std::vector<std::string> faltas() {
        auto mensagens = display.messages();
        EXPECT_FALSE(mensagens.empty());
        // EXPECT does not leave the function, and back() on an empty vector is undefined, hence
        // the early return. ASSERT cannot be used in a function that returns a value.
        if (mensagens.empty()) return {};
        EXPECT_EQ(mensagens.back(), "0");
        mensagens.pop_back();
        // Sorting as text is enough, as the expected codes are sorted the same way.
        std::sort(mensagens.begin(), mensagens.end());
        return mensagens;
    }
};

// Each origin has one installment of guide 99 (debt 1000 + n) and one candidate (debt 5000 + n)
// that meets the conditions of 4 January 2013 or misses one of them.
TEST_F(VerificaDiferenca, ShowsTheDebtOfEveryOriginWithoutAnInstallmentOpenOnTheReferenceDate) {
    // The debt number 0 in the candidates is a placeholder replaced in the loop. encontrada means
    // the origin is satisfied, so its debt must not be shown.
    struct Caso {
        Parcela candidata;
        bool encontrada;
        int situacaoReceita = 2;
        bool semDivida = false;
    };
    // The 4th is the edge. Generation or enrolment on the 4th is in time, and generation on the
    // 5th is too late. For situations 5 and 9 an event dated the 4th has already closed the
    // installment, while for 5, 7 and 4 one dated the 5th leaves it open. Situation 45 passes with
    // dataParce on the 4th and fails with the 3rd, the cancellation being on the 5th in both.
    const std::vector<Caso> casos = {
        {{.divida = 0}, true},
        {{.divida = 0, .situacao = std::int64_t{3}}, true},
        {{.divida = 0, .situacao = std::int64_t{26}}, false},
        {{.divida = 0,
          .situacao = std::int64_t{45},
          .dataParce = janeiro2013(4),
          .dataCancela = janeiro2013(5)},
         true},
        {{.divida = 0,
          .situacao = std::int64_t{45},
          .dataParce = janeiro2013(3),
          .dataCancela = janeiro2013(5)},
         false},
        // The generation date falls back to DATAVENCI only when it is null.
        {{.divida = 0, .dataGeracao = Null{}, .dataVenci = janeiro2013(4)}, true},
        {{.divida = 0, .dataGeracao = Null{}, .dataVenci = janeiro2013(5)}, false},
        {{.divida = 0, .dataGeracao = Null{}}, false},
        {{.divida = 0, .dataGeracao = janeiro2013(5), .dataVenci = janeiro2013(1)}, false},
        {{.divida = 0, .dataGeracao = janeiro2013(4)}, true},
        {{.divida = 0, .situacao = std::int64_t{5}, .dataParce = janeiro2013(5)}, true},
        {{.divida = 0, .situacao = std::int64_t{5}, .dataParce = janeiro2013(4)}, false},
        {{.divida = 0, .situacao = std::int64_t{7}, .dataMovim = janeiro2013(5)}, true},
        {{.divida = 0, .situacao = std::int64_t{8}}, false},
        {{.divida = 0, .situacao = std::int64_t{4}, .dataCancela = janeiro2013(5)}, true},
        {{.divida = 0, .situacao = std::int64_t{9}, .dataCancela = janeiro2013(4)}, false},
        {{.divida = 0, .parce = "N", .dataInscri = janeiro2013(4)}, true},
        {{.divida = 0, .parce = "N"}, false},
        {{.divida = 0}, false, /*situacaoReceita=*/1},
        {{.divida = 0}, false, 2, /*semDivida=*/true},
        {{.divida = 0, .empresa = 2}, false},
    };
    std::vector<std::string> esperadas;
    for (std::size_t n = 0; n < casos.size(); ++n) {
        // Each case has an origin of its own, so no candidate can satisfy another case. With n =
        // 2, debts 1002 and 5002 share origin 102; the candidate is in situation 26, so "1002" is
        // expected.
        const auto origem = std::int64_t{100} + static_cast<std::int64_t>(n);
        const int codigo = 1000 + static_cast<int>(n);
        daGuia(codigo, {origem});
        auto candidata = casos[n].candidata;
        candidata.divida = 5000 + static_cast<int>(n);
        parcela(candidata);
        // The revenue and the debt take the candidate's company, so the company 2 case is complete
        // in itself and fails on the company alone.
        receita(candidata.divida, origem, casos[n].situacaoReceita, candidata.empresa);
        if (!casos[n].semDivida) divida(candidata.divida, candidata.empresa);
        if (!casos[n].encontrada) esperadas.push_back(std::to_string(codigo));
    }

    const auto resumo = executa("VerificaDiferenca");
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    std::sort(esperadas.begin(), esperadas.end());
    EXPECT_EQ(faltas(), esperadas);
    EXPECT_EQ(resumo.linhasLidas, casos.size());
    // Applied rows are the misses, so this equals the number of debts shown.
    EXPECT_EQ(resumo.linhasAplicadas, esperadas.size());
    EXPECT_EQ(form.Label1.Caption(), "0");  // no progress on the form
}

// Each origin of an installment is checked on its own; a null origin matches nothing.
TEST_F(VerificaDiferenca, EachOriginOfAnInstallmentIsCheckedAndANullOriginIsAMiss) {
    parcela({.divida = 5000});  // the one installment open on the reference date, of origin 100
    receita(5000, std::int64_t{100});
    divida(5000);
    parcela({.divida = 5001});  // an open installment without origin: a null origin finds nothing
    // In SQL a comparison of null with null is not true, so this row cannot satisfy debt 3002
    // below.
    receita(5001, Null{});
    divida(5001);

    daGuia(3000, {std::int64_t{100}, std::int64_t{200}});  // one origin found, one missing
    daGuia(3001, {std::int64_t{200}, std::int64_t{300}});  // both missing
    daGuia(3002, {Null{}});
    // Not walked: the flag "S", a revenue in situation 1, company 2, another guide.
    parcela({.divida = 3003, .guia = 99, .parce = "S", .situacao = std::int64_t{26}});
    // Origin 200 has no open installment, so each of these four would show up as a miss if the
    // walk took it in.
    receita(3003, std::int64_t{200});
    parcela({.divida = 3004, .guia = 99, .parce = "N", .situacao = std::int64_t{26}});
    receita(3004, std::int64_t{200}, /*situacao=*/1);
    parcela({.divida = 3005, .guia = 99, .parce = "N", .situacao = std::int64_t{26}, .empresa = 2});
    receita(3005, std::int64_t{200}, 2, /*empresa=*/2);
    parcela({.divida = 3006, .guia = 98, .parce = "N", .situacao = std::int64_t{26}});
    receita(3006, std::int64_t{200});

    const auto resumo = executa("VerificaDiferenca");
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // Debts repeat once per missing origin: 3000 misses only 200, while 3001 misses 200 and 300
    // and appears twice.
    EXPECT_EQ(faltas(), (std::vector<std::string>{"3000", "3001", "3001", "3002"}));
    // Lines are counted per revenue, not per installment: two for 3000, two for 3001 and one for
    // 3002.
    EXPECT_EQ(resumo.linhasLidas, 5u);
}

TEST_F(VerificaDiferenca, WithoutInstallmentsOfTheGuideOnlyTheClosingMessageIsShown) {
    // An open installment with an origin but outside guide 99 is not walked, so it causes no
    // message.
    parcela({.divida = 5000});
    receita(5000, std::int64_t{100});
    const auto resumo = executa("VerificaDiferenca");
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(display.messages(), std::vector<std::string>{"0"});
    // The search for a match runs only for walked revenues, and here there are none.
    EXPECT_EQ(resumo.instrucoes, 1u);  // the outer statement alone
}

}  // namespace
