/*
 * Runs the routine registered as "Bravela" over small workbooks and checks, row by row, what it
 * leaves in the process, history and installment tables and on the form's display. A test first
 * seeds the database through the fixture's insert helpers, then describes worksheet rows as Linha
 * values, which planilha turns into an xlsx file for executa. Results are read back as rows joined
 * with separators into one string, so that a single comparison covers several columns and shows
 * nulls. The situations seeded by the fixture's constructor are shared by all the tests, and their
 * codes are what column H refers to.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using banco::Null;
using banco::Param;

// The closing message when no row was listed. The comparison is exact, so the leading and trailing
// spaces and the quotes around the count matter.
const std::string kTotal0 = " Total de processos não encontrados '0' ";

// One workbook row: CNJ number (A), situation (H), taxpayer name (D), year (K), observations (G, I).
struct Linha {
    // The worksheet row, used as the digits of every cell reference of this line. The tests always
    // set it, starting from 2; the default 0 would give references such as "A0".
    int r = 0;
    // Declared in the order the tests name them, since designated initializers must follow
    // declaration order: .k comes before .g and .i. A text left empty produces no cell at all, not
    // a cell with an empty text.
    std::string a{}, h{}, d{}, k{}, g{}, i{};
};

// A process to be inserted. Only the code and the year are required; a field left out goes in as
// an SQL null, which the reading helpers show as "-" or "<null>". Designated initializers must
// keep this order of fields.
struct Processo {
    int codigo;
    int ano;
    Param contribuinte = Null{};
    Param cnj = Null{};
    Param forum = Null{};
    Param anoForum = Null{};
    Param situacao = Null{};
    Param observacao = Null{};
};

// Fixture with two kinds of helpers: those that insert rows, and those that read them back as
// text. The name processo serves both: given a Processo it inserts, given a code and a year it
// reads.
class Bravela : public testsupport::FormFixture {
  protected:
    // Four situations that differ in their action: none, one unrelated, "EXTINTO", and the same
    // word in lower case to show that the match is exact. Codes such as 77 and 99 are absent on
    // purpose: tests use them as situations without a row, so adding them here would break those
    // tests.
    Bravela() {
        situacao(1, "EM ANDAMENTO", "");
        situacao(2, "SUSPENSO", "SUSPENDE");
        situacao(3, "EXTINTO POR PAGAMENTO", "EXTINTO");
        situacao(4, "EXTINTO EM MINUSCULAS", "extinto");
    }

    // Always in company 1, like the history and the certificates of these tests.
    void situacao(int codigo, const std::string& descricao, const std::string& acao) {
        sql("insert into FI_DVAT_SITUACAO (COD_EMP_FDS, COD_FDS, DESCR_FDS, ACAO_FDS) values (1, ?, ?, ?)",
            {std::int64_t{codigo}, descricao, acao});
    }
    // The company can be changed so that a test can place the same name in company 2 and check
    // that it is not picked up.
    void contribuinte(const std::string& codigo, const std::string& nome, int empresa = 1) {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (?, ?, ?)",
            {std::int64_t{empresa}, codigo, nome});
    }
    // The company is a separate argument, not a field, because processes outside company 1 serve
    // only as rows that must stay out of reach.
    void processo(const Processo& p, int empresa = 1) {
        sql("insert into FI_DVAT_PROCESSO (COD_EMP_FDT, COD_PRO_FDT, ANO_PRO_FDT, COD_CNT_FDT, "
            "NPROCESSOCNJ_FDT, NRO_PRO_FORUM_FDT, ANO_PRO_FORUM_FDT, COD_SITU_FDT, OBS_PROC_FDT) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {std::int64_t{empresa}, std::int64_t{p.codigo}, std::int64_t{p.ano}, p.contribuinte, p.cnj,
             p.forum, p.anoForum, p.situacao, p.observacao});
    }
    // CNJ|forum number|forum year|situation of a process ("-" for null).
    std::string processo(int codigo, int ano) {
        // Each nullable column needs its own coalesce, because in SQL a null operand makes the
        // whole concatenation null. It also keeps null apart from empty: "-|-|-|1" has three
        // nulls, while "||2017|2" has an empty CNJ number and an empty forum number.
        return valor(
            "select coalesce(NPROCESSOCNJ_FDT, '-') || '|' || coalesce(NRO_PRO_FORUM_FDT, '-') || '|' || "
            "coalesce(cast(ANO_PRO_FORUM_FDT as varchar(12)), '-') || '|' || "
            "coalesce(cast(COD_SITU_FDT as varchar(12)), '-') V from FI_DVAT_PROCESSO "
            "where COD_EMP_FDT = 1 and COD_PRO_FDT = ? and ANO_PRO_FDT = ?",
            {std::int64_t{codigo}, std::int64_t{ano}});
    }
    std::string observacao(int codigo, int ano) {
        // Null is shown as "<null>", so an observation that was never written cannot be taken for
        // an empty one.
        return valor(
            "select coalesce(OBS_PROC_FDT, '<null>') V from FI_DVAT_PROCESSO "
            "where COD_EMP_FDT = 1 and COD_PRO_FDT = ? and ANO_PRO_FDT = ?",
            {std::int64_t{codigo}, std::int64_t{ano}});
    }
    // code|year|field|old|new of every history row, in the order written.
    std::vector<std::string> historico() {
        // Ordered by COD_FHA, so the expected lists also check the order of writing. A null old or
        // new value appears as "-"; nothing between two bars means that an empty text was stored.
        return coluna(
            "select coalesce(cast(COD_PRO_FHA as varchar(12)), '-') || '|' || "
            "coalesce(cast(ANO_PRO_FHA as varchar(12)), '-') || '|' || CAMPO_FHA || '|' || "
            "coalesce(VALOR_ANT_FHA, '-') || '|' || coalesce(VALOR_AUT_FHA, '-') V "
            "from FI_DVAT_PROCESSO_ALTERACOES order by COD_FHA");
    }
    // Writes the given lines to a workbook and returns its path, ready for executa. Rows need not
    // be contiguous: a gap between two values of r leaves empty rows in the sheet.
    std::string planilha(const std::vector<Linha>& linhas) {
        std::vector<std::pair<std::string, std::string>> celulas;
        for (const auto& l : linhas) {
            const std::string r = std::to_string(l.r);
            // Pairs each column letter with a pointer to its text, which avoids copying the
            // strings. A line with r = 2, a = "CNJ-A" and h = "4" yields just the cells A2 and H2.
            for (const auto& [coluna, texto] :
                 {std::pair{"A", &l.a}, std::pair{"H", &l.h}, std::pair{"D", &l.d}, std::pair{"K", &l.k},
                  std::pair{"G", &l.g}, std::pair{"I", &l.i}})
                if (!texto->empty()) celulas.emplace_back(coluna + r, *texto);
        }
        // The file name is fixed, so a second call within a test targets the same path. Run one
        // workbook before building the next.
        const auto path = dir / "processos.xlsx";
        testsupport::writeWorkbook(path, celulas);
        return path.string();
    }

    // The debt-certificate chain: certificate `certidao` of 2017 links process (codigo, ano) to the
    // installments of debt 100 given by number.
    void certidao(int certidao, int codigo, int ano, const std::vector<int>& parcelas) {
        // Company 1, year 2017 and sequence 1 are repeated in the three inserts because together
        // with the number they identify the certificate. Changing one of them in a single insert
        // would break the chain from process to installment.
        sql("insert into FI_DVAT_CERTIDAO (COD_EMP_FDC, COD_FDC, ANO_FDC, SEQ_FDC) values (1, ?, 2017, 1)",
            {std::int64_t{certidao}});
        sql("insert into FI_DVAT_REL_CERT_PROC (COD_EMP_DCP, COD_CERT_DCP, ANO_CERT_DCP, SEQ_CERT_DCP, "
            "COD_PRO_DCP, ANO_PRO_DCP) values (1, ?, 2017, 1, ?, ?)",
            {std::int64_t{certidao}, std::int64_t{codigo}, std::int64_t{ano}});
        // Installments are linked with debt 100 and type 0 only. That is why an installment with
        // the same number and type 1 is expected to stay as it was.
        for (int parcela : parcelas)
            sql("insert into FI_DVAT_PARCELAS_CERT (COD_EMP_FPC, COD_CERT_FPC, ANO_CERT_FPC, SEQ_CERT_FPC, "
                "COD_DIV_FPC, PARCELA_FPC, TP_PAR_FPC) values (1, ?, 2017, 1, 100, ?, 0)",
                {std::int64_t{certidao}, std::int64_t{parcela}});
    }
    // An installment with its revenue, item and item revenue, each in its situation.
    void parcela(int empresa, int numero, int tipo, int situacaoParcela, int situacaoReceita,
                 int situacaoItem, int situacaoItemReceita) {
        // The key shared by the four tables. The debt is always 100, the same one that certidao
        // links to.
        const std::vector<Param> chave{std::int64_t{empresa}, std::int64_t{100}, std::int64_t{numero},
                                       std::int64_t{tipo}};
        // Returns a copy of the key with the situation added at the end, so every insert below
        // must keep the situation as its last placeholder.
        auto com = [&](std::int64_t situacao) {
            auto valores = chave;
            valores.emplace_back(situacao);
            return valores;
        };
        // The installment starts with its executed flag at 'S', so a change to 'N' can only come
        // from the routine. The login columns are not filled here for the same reason: a login in
        // the result marks a row that the routine changed.
        sql("insert into FI_PARCELA (COD_EMP_PAR, COD_DIV_PAR, PARCELA_PAR, TP_PAR, SITUACAO_PAR, "
            "EXECUTADA_PAR) "
            "values (?, ?, ?, ?, ?, 'S')",
            com(situacaoParcela));
        sql("insert into FI_RECEITAS (COD_EMP_FRC, COD_DIV_FRC, PARCELA_PAR_FRC, TP_PAR_FRC, SITUACAO_FRC) "
            "values (?, ?, ?, ?, ?)",
            com(situacaoReceita));
        sql("insert into FI_ITENS (COD_EMP_ITS, COD_DIV_ITS, PARCELA_ITS, TP_ITS, SITUACAO_ITS) "
            "values (?, ?, ?, ?, ?)",
            com(situacaoItem));
        sql("insert into FI_ITENSRECEITAS (COD_EMP_IRE, COD_DIV_IRE, PARCELA_PAR_IRE, TP_PAR_IRE, "
            "SITUACAO_IRE) "
            "values (?, ?, ?, ?, ?)",
            com(situacaoItemReceita));
    }
    // company/installment/type: installment situation+executed+login, revenue, item, item revenue.
    std::vector<std::string> parcelas() {
        // The inner joins give one line per installment, since parcela inserts exactly one row in
        // each of the four tables. A null login makes ' ' || login null, and coalesce then drops
        // it together with its space: "3S, 3, 3, 3" is untouched, "2N GVOLTAEXEC, ..." was
        // changed.
        return coluna(
            "select p.COD_EMP_PAR || '/' || p.PARCELA_PAR || '/' || p.TP_PAR || ': ' || p.SITUACAO_PAR || "
            "p.EXECUTADA_PAR || coalesce(' ' || p.LOGIN_ALT_PAR, '') || ', ' || r.SITUACAO_FRC || "
            "coalesce(' ' || r.LOGIN_ALT_FRC, '') || ', ' || i.SITUACAO_ITS || coalesce(' ' || "
            "i.LOGIN_ALT_ITS, '') "
            "|| ', ' || ir.SITUACAO_IRE || coalesce(' ' || ir.LOGIN_ALT_IRE, '') V "
            "from FI_PARCELA p "
            "join FI_RECEITAS r on r.COD_EMP_FRC = p.COD_EMP_PAR and r.COD_DIV_FRC = p.COD_DIV_PAR and "
            "r.PARCELA_PAR_FRC = p.PARCELA_PAR and r.TP_PAR_FRC = p.TP_PAR "
            "join FI_ITENS i on i.COD_EMP_ITS = p.COD_EMP_PAR and i.COD_DIV_ITS = p.COD_DIV_PAR and "
            "i.PARCELA_ITS = p.PARCELA_PAR and i.TP_ITS = p.TP_PAR "
            "join FI_ITENSRECEITAS ir on ir.COD_EMP_IRE = p.COD_EMP_PAR and ir.COD_DIV_IRE = p.COD_DIV_PAR "
            "and "
            "ir.PARCELA_PAR_IRE = p.PARCELA_PAR and ir.TP_PAR_IRE = p.TP_PAR "
            "order by p.COD_EMP_PAR, p.PARCELA_PAR, p.TP_PAR");
    }
};

// The path by CNJ number. Process 11 has another number and must come out unchanged, and the name
// in column D matches no taxpayer, which shows that it is not needed when the number is
// registered.
TEST_F(Bravela, ARegisteredCnjUpdatesItsProcessAndWritesThreeHistoryRows) {
    const std::string cnj = "0001234-56.2015.8.26.0100";
    processo({.codigo = 10,
              .ano = 2015,
              .cnj = cnj,
              .forum = std::string("OLD"),
              .anoForum = std::int64_t{2014},
              .situacao = std::int64_t{1},
              .observacao = std::string("velha")});
    processo({.codigo = 11,
              .ano = 2015,
              .cnj = std::string("0009999-00.2015.8.26.0100"),
              .situacao = std::int64_t{1}});

    const auto resumo = executa("Bravela", planilha({{.r = 2,
                                                      .a = cnj,
                                                      .h = "2",
                                                      .d = "NOME QUALQUER",
                                                      .k = "2016",
                                                      .g = "primeira",
                                                      .i = "segunda"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;

    // The forum number is the first seven characters of the CNJ number, "0001234". The forum year
    // comes from column K (2016, not the 2015 inside the number) and the situation from column H.
    EXPECT_EQ(processo(10, 2015), cnj + "|0001234|2016|2");
    EXPECT_EQ(observacao(10, 2015), "velha\rprimeira\rsegunda");
    EXPECT_EQ(processo(11, 2015), "0009999-00.2015.8.26.0100|-|-|1");
    // The situation is recorded by description, not by code: 1 to 2 becomes "EM ANDAMENTO" to
    // "SUSPENSO". On this path the forum field names are written in lower case, while the path by
    // name and year writes them in upper case, so the history tells which path was taken.
    EXPECT_EQ(historico(), (std::vector<std::string>{"10|2015|DESCR_FDS|EM ANDAMENTO|SUSPENSO",
                                                     "10|2015|nro_pro_forum_fdt|OLD|0001234",
                                                     "10|2015|ano_pro_forum_fdt|2014|2016"}));
    EXPECT_EQ(coluna("select COD_FHA V from FI_DVAT_PROCESSO_ALTERACOES order by COD_FHA"),
              (std::vector<std::string>{"1", "2", "3"}));
    // distinct folds the three rows into one when company, login and note agree in all of them.
    EXPECT_EQ(valor("select distinct COD_EMP_FHA || '|' || LOGIN_ALT_FHA || '|' || "
                    "cast(OBS_FHA as varchar(200)) V from FI_DVAT_PROCESSO_ALTERACOES"),
              "1|CONVERSOR|INFORMACAO INCLUIDA DE ACORDO COM PLANILHA FORNECIDA PELA PREFEITURA");
    // The routine stores a fixed date, not the time of the run, so the comparison with a literal
    // holds on any day.
    EXPECT_EQ(coluna("select distinct DTA_ALT_FHA V from FI_DVAT_PROCESSO_ALTERACOES"),
              std::vector<std::string>{"30/05/2019 19:02:28"});

    EXPECT_EQ(display.messages(), std::vector<std::string>{kTotal0});
    EXPECT_TRUE(display.items().empty());
    // The walk goes from row 2 to row 3901 whatever the sheet holds. That is 3900 rows, the value
    // in Label4; with one of them filled, 3899 remain as empty.
    EXPECT_EQ(form.Label1.Caption(), "3901");
    EXPECT_EQ(display.lastCaption["Label4"], "3900");
    ASSERT_FALSE(display.progresso.empty());
    EXPECT_EQ(display.progresso.front().linha, 2);
    EXPECT_EQ(display.progresso.front().chave, "NOME QUALQUER");  // Label5 shows A, then Label2 shows D
    EXPECT_EQ(resumo.linhasLidas, 1u);                            // the one row that holds data
    EXPECT_EQ(resumo.linhasAplicadas, 1u);
    EXPECT_EQ(resumo.linhasIgnoradas, 0u);
    EXPECT_EQ(resumo.linhasVazias, 3899u);  // the empty rows walked to the routine's last
}

// The path by name and year. Three near misses surround process 20: the same name in company 2,
// the same taxpayer in 2018, and a 2017 process of the other company. A query that dropped the
// year or the company would find more than one process.
TEST_F(Bravela, AProcessFoundByNameAndYearGetsTheCnjAndFourHistoryRows) {
    contribuinte("000000001", "JOSE DA SILVA");
    contribuinte("000000002", "JOSE DA SILVA", /*empresa=*/2);
    processo({.codigo = 20,
              .ano = 2017,
              .contribuinte = std::string("000000001"),
              .forum = std::string("F-ANTIGO"),
              .anoForum = std::int64_t{2016},
              .situacao = std::int64_t{1}});
    processo(
        {.codigo = 21, .ano = 2018, .contribuinte = std::string("000000001"), .situacao = std::int64_t{1}});
    processo(
        {.codigo = 22, .ano = 2017, .contribuinte = std::string("000000002"), .situacao = std::int64_t{1}},
        /*empresa=*/2);
    // Situation 3 carries the action "EXTINTO", so this path must also return the installments of
    // the process it found.
    certidao(500, 20, 2017, {1});
    parcela(1, 1, 0, 3, 3, 3, 3);
    const std::string cnj = "0005555-77.2017.8.26.0001";

    const auto resumo =
        executa("Bravela", planilha({{.r = 2, .a = cnj, .h = "3", .d = "JOSE DA SILVA", .k = "2017"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;

    EXPECT_EQ(processo(20, 2017), cnj + "|0005555|2017|3");
    EXPECT_EQ(observacao(20, 2017), "\r");  // a null observation with empty G and I
    EXPECT_EQ(processo(21, 2018), "-|-|-|1");
    // Four rows instead of three, because this path also changes the CNJ number. The old number
    // was null in the process but is recorded as an empty text, otherwise "-" would appear between
    // the bars.
    EXPECT_EQ(historico(),
              (std::vector<std::string>{
                  "20|2017|DESCR_FDS|EM ANDAMENTO|EXTINTO POR PAGAMENTO", "20|2017|NPROCESSOCNJ_FDT||" + cnj,
                  "20|2017|NRO_PRO_FORUM_FDT|F-ANTIGO|0005555", "20|2017|ANO_PRO_FORUM_FDT|2016|2017"}));
    EXPECT_EQ(parcelas(),
              std::vector<std::string>{"1/1/0: 2N GVOLTAEXEC, 2 GVOLTAEXEC, 2 GVOLTAEXEC, 2 GVOLTAEXEC"});
    EXPECT_EQ(display.messages(), std::vector<std::string>{kTotal0});
}

// "EXTINTO" returns the installments of the process's certificates from execution: situation 3
// becomes 2, an installment in situation 5 only loses its executed flag, and nothing else changes.
TEST_F(Bravela, AnExtinctProcessReturnsItsCertificatesInstallmentsFromExecution) {
    const std::string cnj = "0007777-11.2016.8.26.0001";
    processo({.codigo = 30, .ano = 2016, .cnj = cnj, .situacao = std::int64_t{1}});
    processo({.codigo = 31, .ano = 2016, .cnj = std::string("OUTRO"), .situacao = std::int64_t{1}});
    certidao(600, 30, 2016, {1, 2, 3, 4, 5});
    // Installment 1 is reached twice, and the expected result is the same as if it were reached
    // once.
    certidao(601, 30, 2016, {1});  // the same installment through a second certificate
    certidao(602, 31, 2016, {6});  // another process's installment
    parcela(1, 1, 0, 3, 3, 3, 3);  // executed: all four return to 2
    parcela(1, 2, 0, 5, 5, 5, 5);  // in situation 5: only the executed flag
    // Situations 4, 3, 1, 3 become 4, 2, 1, 2: only the revenue and the item revenue were in 3.
    // The installment itself is in 4, so it keeps its executed flag and gets no login.
    parcela(1, 3, 0, 4, 3, 1, 3);  // each table by its own situation
    parcela(1, 4, 0, 2, 2, 2, 2);  // not executed: untouched
    parcela(1, 5, 0, 9, 6, 7, 8);  // other situations: untouched
    parcela(1, 1, 1, 3, 3, 3, 3);  // another installment type
    parcela(1, 6, 0, 3, 3, 3, 3);  // covered by the other process only
    parcela(2, 1, 0, 3, 3, 3, 3);  // company 2

    // Column D is left out, since the registered CNJ number is enough to find the process.
    const auto resumo = executa("Bravela", planilha({{.r = 2, .a = cnj, .h = "3", .k = "2019"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(parcelas(), (std::vector<std::string>{
                              "1/1/0: 2N GVOLTAEXEC, 2 GVOLTAEXEC, 2 GVOLTAEXEC, 2 GVOLTAEXEC",
                              "1/1/1: 3S, 3, 3, 3",
                              "1/2/0: 5N GVOLTAEXEC, 5, 5, 5",
                              "1/3/0: 4S, 2 GVOLTAEXEC, 1, 2 GVOLTAEXEC",
                              "1/4/0: 2S, 2, 2, 2",
                              "1/5/0: 9S, 6, 7, 8",
                              "1/6/0: 3S, 3, 3, 3",
                              "2/1/0: 3S, 3, 3, 3",
                          }));
    // Only the three changes to the process are recorded; returning installments adds no history
    // rows.
    EXPECT_EQ(historico().size(), 3u);
}

// Only the action "EXTINTO", exactly, returns installments; a situation without a row has no action
// and an empty description, and the process still receives its code.
TEST_F(Bravela, OtherActionsAndUnknownSituationsReturnNothing) {
    processo({.codigo = 40, .ano = 2016, .cnj = std::string("CNJ-A"), .situacao = std::int64_t{1}});
    processo({.codigo = 41, .ano = 2016, .cnj = std::string("CNJ-B"), .situacao = std::int64_t{1}});
    processo({.codigo = 42, .ano = 2016, .cnj = std::string("CNJ-C"), .situacao = std::int64_t{3}});
    certidao(700, 40, 2016, {1});
    certidao(701, 41, 2016, {2});
    parcela(1, 1, 0, 3, 3, 3, 3);
    parcela(1, 2, 0, 3, 3, 3, 3);

    // Row 2 uses the lower-case action, row 3 a code without a situation row, and row 4 a
    // situation the process already has. Process 42 has no certificate, so its "EXTINTO" has no
    // installment to return.
    const auto resumo = executa("Bravela", planilha({{.r = 2, .a = "CNJ-A", .h = "4", .k = "2019"},
                                                     {.r = 3, .a = "CNJ-B", .h = "99", .k = "2019"},
                                                     {.r = 4, .a = "CNJ-C", .h = "3", .k = "2019"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(parcelas(), (std::vector<std::string>{"1/1/0: 3S, 3, 3, 3", "1/2/0: 3S, 3, 3, 3"}));
    EXPECT_EQ(processo(41, 2016), "CNJ-B|CNJ-B|2019|99");
    const auto linhas = historico();
    // Three history rows per process, in worksheet order: the descriptions of rows 2, 3 and 4 are
    // therefore at 0, 3 and 6. The checks by index below depend on this count, hence the
    // assertion.
    ASSERT_EQ(linhas.size(), 9u);
    EXPECT_EQ(linhas[0], "40|2016|DESCR_FDS|EM ANDAMENTO|EXTINTO EM MINUSCULAS");
    EXPECT_EQ(linhas[3], "41|2016|DESCR_FDS|EM ANDAMENTO|");
    EXPECT_EQ(linhas[6], "42|2016|DESCR_FDS|EXTINTO POR PAGAMENTO|EXTINTO POR PAGAMENTO");  // written anyway
}

TEST_F(Bravela, TheObservationGrowsByBothTextsEvenWhenEmpty) {
    struct Caso {
        Param antes;
        std::string g, i, depois;
    };
    const std::vector<Caso> casos = {
        {Null{}, "a", "b", "a\rb"},
        {std::string("x"), "a", "b", "x\ra\rb"},
        {std::string("x"), "", "", "x\r\r"},
        {Null{}, "", "", "\r"},
        {std::string("x"), "", "b", "x\r\rb"},
    };
    // All cases go through a single run: case n uses process 50 + n and worksheet row 2 + n, so
    // case 0 is process 50 on row 2.
    std::vector<Linha> linhas;
    for (std::size_t n = 0; n < casos.size(); ++n) {
        const int codigo = 50 + static_cast<int>(n);
        processo({.codigo = codigo,
                  .ano = 2016,
                  .cnj = "C" + std::to_string(codigo),
                  .situacao = std::int64_t{1},
                  .observacao = casos[n].antes});
        linhas.push_back({.r = 2 + static_cast<int>(n),
                          .a = "C" + std::to_string(codigo),
                          .h = "1",
                          .k = "2016",
                          .g = casos[n].g,
                          .i = casos[n].i});
    }
    const auto resumo = executa("Bravela", planilha(linhas));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    for (std::size_t n = 0; n < casos.size(); ++n) {
        const int codigo = 50 + static_cast<int>(n);
        EXPECT_EQ(observacao(codigo, 2016), casos[n].depois) << codigo;
        // A CNJ number shorter than seven characters is the forum number whole.
        EXPECT_EQ(processo(codigo, 2016), fmt::format("C{0}|C{0}|2016|1", codigo));
    }
}

// Both processes of a CNJ number are updated; the history is written once, for the first of them
// (the lowest year, then code), with that process's old forum number and year.
TEST_F(Bravela, ACnjOnTwoProcessesUpdatesBothAndRecordsTheFirst) {
    const std::string cnj = "0003333-22.2017.8.26.0001";
    // Process 60 has the lower code but the later year, so it tells ordering by year apart from
    // ordering by code or by insertion.
    processo({.codigo = 60,
              .ano = 2018,
              .cnj = cnj,
              .forum = std::string("F60"),
              .anoForum = std::int64_t{2018},
              .situacao = std::int64_t{1},
              .observacao = std::string("sessenta")});
    processo({.codigo = 61,
              .ano = 2017,
              .cnj = cnj,
              .forum = std::string("F61"),
              .anoForum = std::int64_t{2017},
              .situacao = std::int64_t{2}});

    const auto resumo =
        executa("Bravela", planilha({{.r = 2, .a = cnj, .h = "1", .k = "2019", .g = "nova"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(processo(60, 2018), cnj + "|0003333|2019|1");
    EXPECT_EQ(processo(61, 2017), cnj + "|0003333|2019|1");
    EXPECT_EQ(observacao(60, 2018), "sessenta\rnova\r");
    EXPECT_EQ(observacao(61, 2017), "nova\r");
    // Three rows, not six. The old values SUSPENSO, F61 and 2017 all belong to process 61, and
    // nothing of process 60 is recorded.
    EXPECT_EQ(historico(), (std::vector<std::string>{"61|2017|DESCR_FDS|SUSPENSO|EM ANDAMENTO",
                                                     "61|2017|nro_pro_forum_fdt|F61|0003333",
                                                     "61|2017|ano_pro_forum_fdt|2017|2019"}));
}

// A process whose situation code has no row is still named in its history, by both paths, with
// an empty old description and its other old values.
TEST_F(Bravela, AProcessWithAnUnknownSituationKeepsItsHistoryWhole) {
    contribuinte("000000001", "ANA");
    // Process 70 points to code 77, which has no situation row, and process 71 has no situation
    // code at all. An inner join to the situations would lose both, along with their old forum
    // number and year.
    processo({.codigo = 70,
              .ano = 2016,
              .cnj = std::string("CNJ-70"),
              .forum = std::string("F70"),
              .anoForum = std::int64_t{2015},
              .situacao = std::int64_t{77}});
    processo({.codigo = 71,
              .ano = 2016,
              .contribuinte = std::string("000000001"),
              .cnj = std::string("ANTIGO-71"),
              .forum = std::string("F71"),
              .anoForum = std::int64_t{2014}});

    // "CNJ-71" is not registered, so row 3 falls back to name and year, finds process 71 and
    // replaces its old number "ANTIGO-71".
    const auto resumo =
        executa("Bravela", planilha({{.r = 2, .a = "CNJ-70", .h = "2", .k = "2019"},
                                     {.r = 3, .a = "CNJ-71", .h = "2", .d = "ANA", .k = "2016"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(processo(70, 2016), "CNJ-70|CNJ-70|2019|2");
    EXPECT_EQ(processo(71, 2016), "CNJ-71|CNJ-71|2016|2");
    // Three rows from the path by CNJ number, then four from the path by name and year. The old
    // description is empty rather than "-" in both.
    EXPECT_EQ(historico(), (std::vector<std::string>{
                               "70|2016|DESCR_FDS||SUSPENSO",
                               "70|2016|nro_pro_forum_fdt|F70|CNJ-70",
                               "70|2016|ano_pro_forum_fdt|2015|2019",
                               "71|2016|DESCR_FDS||SUSPENSO",
                               "71|2016|NPROCESSOCNJ_FDT|ANTIGO-71|CNJ-71",
                               "71|2016|NRO_PRO_FORUM_FDT|F71|CNJ-71",
                               "71|2016|ANO_PRO_FORUM_FDT|2014|2016",
                           }));
}

// An empty CNJ number goes down the name-and-year path while no process holds one; once a process
// holds it, a row with an empty CNJ number does nothing.
TEST_F(Bravela, AnEmptyCnjNumberIsAKeyOnlyWhileNoProcessHoldsIt) {
    contribuinte("000000001", "JOSE");
    contribuinte("000000002", "MARIA");
    processo({.codigo = 80,
              .ano = 2017,
              .contribuinte = std::string("000000001"),
              .cnj = std::string("X-80"),
              .situacao = std::int64_t{1}});
    processo({.codigo = 81,
              .ano = 2017,
              .contribuinte = std::string("000000002"),
              .cnj = std::string("X-81"),
              .situacao = std::int64_t{1}});

    // The order of the rows matters. Row 2 finds JOSE's process by name and writes the empty CNJ
    // number into it; from then on the empty number is registered, so row 3 never gets to look for
    // MARIA.
    const auto resumo = executa("Bravela", planilha({{.r = 2, .h = "2", .d = "JOSE", .k = "2017"},
                                                     {.r = 3, .h = "2", .d = "MARIA", .k = "2017"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // The first two columns are empty, not null: "X-80" was overwritten with the empty text from
    // the sheet, and the forum number taken from it is empty too.
    EXPECT_EQ(processo(80, 2017), "||2017|2");
    EXPECT_EQ(processo(81, 2017), "X-81|-|-|1");
    // Four rows from JOSE's process alone. MARIA's row is neither counted as applied nor listed as
    // not found.
    EXPECT_EQ(historico().size(), 4u);
    EXPECT_EQ(resumo.linhasAplicadas, 1u);
    EXPECT_TRUE(display.items().empty());
}

// Processes found by neither key are listed (name, CNJ number and new description, joined) and
// counted in the closing message with the lines of earlier runs; empty rows are neither.
TEST_F(Bravela, ProcessesNotFoundAreListedAndCountedAcrossRuns) {
    // A taxpayer without a name: a row without one does not find his process.
    contribuinte("000000001", "");
    processo(
        {.codigo = 1, .ano = 2019, .contribuinte = std::string("000000001"), .situacao = std::int64_t{1}});
    // Row 3901 is the last one the routine reads and must be listed; row 3902 is past it and must
    // leave no trace. Situation 99 on row 3901 has no description.
    const auto path = planilha({
        {.r = 2, .a = "0000001-00.2019", .h = "1", .d = "FULANO", .k = "2019"},
        {.r = 3, .a = "SEM-NOME", .h = "2", .k = "2019"},
        {.r = 4, .h = "2", .g = "so observacao", .i = "e situacao"},  // no CNJ, name or year: empty
        {.r = 3901, .h = "99", .d = "BELTRANO", .k = "2018"},
        {.r = 3902, .a = "NUNCA-LIDA", .h = "1", .d = "CICLANO", .k = "2019"},
    });

    auto resumo = executa("Bravela", path);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // Name, CNJ number and description are joined without separators, and a missing part adds
    // nothing: row 3 has no name, and row 3901 has only a name.
    const std::vector<std::string> linhas{"FULANO0000001-00.2019EM ANDAMENTO", "SEM-NOMESUSPENSO",
                                          "BELTRANO"};
    EXPECT_EQ(display.items(), linhas);
    EXPECT_EQ(display.messages(), std::vector<std::string>{" Total de processos não encontrados '3' "});
    EXPECT_EQ(resumo.linhasListadas, 3u);

    // The same form runs again and its list is not cleared, so the list and the closing message
    // reach 3 + 3 = 6, while the summary counts only the 3 rows of this run.
    resumo = executa("Bravela", path);
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    EXPECT_EQ(form.ListBox1.Items().size(), 6u);
    EXPECT_EQ(display.messages().back(), " Total de processos não encontrados '6' ");
    EXPECT_EQ(resumo.linhasListadas, 3u);
    EXPECT_TRUE(historico().empty());
    EXPECT_EQ(processo(1, 2019), "-|-|-|1");
}

// A taxpayer with several processes in the year is not guessed at: the row is listed and counted.
TEST_F(Bravela, ANameWithSeveralProcessesInTheYearIsListedNotApplied) {
    // The two share a name but have different codes, with one process each in 2017. The sheet
    // gives only the name, so the routine cannot tell which is meant.
    contribuinte("000000001", "JOSE");
    contribuinte("000000002", "JOSE");
    processo(
        {.codigo = 90, .ano = 2017, .contribuinte = std::string("000000001"), .situacao = std::int64_t{1}});
    processo(
        {.codigo = 91, .ano = 2017, .contribuinte = std::string("000000002"), .situacao = std::int64_t{1}});
    // The only process under that name in 2018, so row 3 is applied: the ambiguity is judged
    // within the year, not over all the processes of a name.
    processo(
        {.codigo = 92, .ano = 2018, .contribuinte = std::string("000000001"), .situacao = std::int64_t{1}});

    const auto resumo =
        executa("Bravela", planilha({{.r = 2, .a = "NOVO", .h = "2", .d = "JOSE", .k = "2017"},
                                     {.r = 3, .a = "NOVO-18", .h = "2", .d = "JOSE", .k = "2018"}}));
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    // The text is compared exactly, including the two spaces before the name.
    EXPECT_EQ(display.items(),
              std::vector<std::string>{"existe mais de um processo para o  JOSE no ano consultado"});
    EXPECT_EQ(display.messages(), std::vector<std::string>{" Total de processos não encontrados '1' "});
    EXPECT_EQ(processo(90, 2017), "-|-|-|1");
    EXPECT_EQ(processo(91, 2017), "-|-|-|1");
    EXPECT_EQ(processo(92, 2018), "NOVO-18|NOVO-18|2018|2");
    // All four rows come from process 92; a listed row writes no history.
    EXPECT_EQ(historico().size(), 4u);
}

// A text the database cannot take as a number stops the run at its row, naming the cell; the
// row's statements are undone and the rows before it stay.
TEST_F(Bravela, ATextThatIsNoNumberStopsTheRunNamingItsCell) {
    struct Caso {
        Linha linha;
        std::string celula;
    };
    // Both paths are covered, and both numeric columns, K and H. A missing cell is reported as an
    // empty text, and "2O19" has a letter O in place of the zero.
    const std::vector<Caso> casos = {
        {{.r = 3, .a = "CNJ-2", .h = "1", .k = "dois mil"}, "K3 (\"dois mil\")"},  // registered CNJ
        {{.r = 3, .a = "CNJ-2", .h = "1"}, "K3 (\"\")"},
        {{.r = 3, .a = "NAO-REGISTRADO", .h = "1", .d = "ANA", .k = "2O19"},
         "K3 (\"2O19\")"},  // name and year
        {{.r = 3, .a = "CNJ-2", .h = "um", .k = "2019"}, "H3 (\"um\")"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.celula);
        // The cases share one database, so each starts by removing the processes and history of
        // the one before. Without this the same processes would be inserted again and the history
        // count would add up.
        sql("delete from FI_DVAT_PROCESSO");
        sql("delete from FI_DVAT_PROCESSO_ALTERACOES");
        processo({.codigo = 1, .ano = 2019, .cnj = std::string("CNJ-1"), .situacao = std::int64_t{1}});
        processo({.codigo = 2, .ano = 2019, .cnj = std::string("CNJ-2"), .situacao = std::int64_t{1}});
        // The display keeps the errors of earlier cases, so the check below looks for exactly one
        // more than before.
        const auto eventos = display.errors().size();

        const auto resumo =
            executa("Bravela", planilha({{.r = 2, .a = "CNJ-1", .h = "2", .k = "2019"}, c.linha}));
        EXPECT_FALSE(resumo.concluida);
        ASSERT_EQ(display.errors().size(), eventos + 1);
        const std::string erro = display.errors().back();
        // rfind with position 0 can match only at the start, which makes this a test of the
        // prefix. The reason after the colon is left unchecked.
        EXPECT_EQ(erro.rfind("Bravela: Linha 3, célula " + c.celula + ": ", 0), 0u) << erro;
        EXPECT_EQ(processo(1, 2019), "CNJ-1|CNJ-1|2019|2");
        EXPECT_EQ(processo(2, 2019), "CNJ-2|-|-|1");
        EXPECT_EQ(historico().size(), 3u);
        // The label stays on the row that stopped the run instead of reaching 3901.
        EXPECT_EQ(form.Label1.Caption(), "3");
        EXPECT_FALSE(form.Conexao.inTransaction());
    }
    // A run that stops does not show the closing total, in any of the four cases.
    EXPECT_TRUE(display.messages().empty());
}

}  // namespace
