// Undoing a kept run from its journal against a real database: updates, inserts and deletes taken
// back, a table without a primary key, a row changed since kept and named, a row already restored,
// a second undo refused, last in first out, a dry run that writes nothing.

#include <gtest/gtest.h>

#include <chrono>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "principal/Desfazer.h"
#include "principal/Diario.h"
#include "principal/HistoricoDeExecucoes.h"
#include "support/TempDir.h"
#include "support/database/DatabaseContents.h"
#include "support/database/TestDatabase.h"

namespace {

using banco::Mudanca;
using banco::Operacao;
using banco::Param;
using principal::DesfechoDoDesfazer;

// A row of DESFAZ_T: ID, NOME, VALOR, DIA, MOMENTO, OBS.
banco::Imagem linha(std::int64_t id, const std::string& nome, std::int64_t centavos,
                    Param obs = banco::Null{}) {
    // The amount comes in cents and is scaled to ten-thousandths: 1050 becomes 105000, which is
    // 10.50. The id doubles as the day of DIA and the second of MOMENTO, so it must stay a valid
    // March day (1 to 31). ID has to be the first entry, because altera moves the first value to
    // the end.
    return {{"ID", id},
            {"NOME", nome},
            {"VALOR", funcoes::Amount::fromTenThousandths(centavos * 100)},
            {"DIA", banco::Date{2024, 3, static_cast<int>(id)}},
            {"MOMENTO", banco::Timestamp{{2024, 3, 1}, 10, 20, static_cast<int>(id)}},
            {"OBS", std::move(obs)}};
}

// Drops the column names and keeps the order, so an image can serve as the positional parameters
// of a statement whose columns are listed in that same order.
std::vector<Param> valores(const banco::Imagem& imagem) {
    std::vector<Param> saida;
    for (const auto& v : imagem) saida.push_back(v.valor);
    return saida;
}

// Each test gets its own database and run folder. A test changes the tables directly, writes a
// journal telling of those changes with guarda, then calls desfaz and compares the tables. Nothing
// ties the journal to the real changes but the test itself, so the images given to guarda must
// match what altera and insere wrote.
class Desfazer : public ::testing::Test {
  protected:
    void SetUp() override {
        // DOBRO is computed by the database and does not appear in the images of linha, so a
        // deleted row has to be put back from the other columns alone.
        testsupport::execute(db,
                             "create table DESFAZ_T (ID integer not null primary key, NOME varchar(60), "
                             "VALOR numeric(15,2), DIA date, MOMENTO timestamp, OBS blob sub_type text, "
                             "DOBRO computed by (VALOR * 2))");
        // No primary key here: a row can be found again only by its values.
        testsupport::execute(db, "create table DESFAZ_LOG (TEXTO varchar(40), N integer)");
        // The texts hold a tab, a newline and both kinds of quotes, and one amount is negative, so
        // a value damaged on its way through journal or SQL shows up in the comparison of
        // contents.
        for (const auto& l : {linha(1, "Ana", 1050, std::string("texto\tcom\ncontrole")), linha(2, "Bia", 0),
                              linha(3, "Caio 'aspas' \"duplas\"", -99)})
            insere(l);
        // Two equal rows from the start. Taking back the insertion of a third must remove one row
        // and leave two, which a delete by value alone would not do.
        testsupport::execute(db, "insert into DESFAZ_LOG values ('igual', 1)");
        testsupport::execute(db, "insert into DESFAZ_LOG values ('igual', 1)");
    }

    void insere(const banco::Imagem& l) {
        testsupport::execute(
            db, "insert into DESFAZ_T (ID, NOME, VALOR, DIA, MOMENTO, OBS) values (?, ?, ?, ?, ?, ?)",
            valores(l));
    }
    void altera(const banco::Imagem& l) {
        auto v = valores(l);
        // The update takes the key last, for its where clause: (1, Ana, 10.50, ...) becomes (Ana,
        // 10.50, ..., 1). The front value is copied to the end before it is erased.
        v.push_back(v.front());
        v.erase(v.begin());
        testsupport::execute(
            db, "update DESFAZ_T set NOME = ?, VALOR = ?, DIA = ?, MOMENTO = ?, OBS = ? where ID = ?", v);
    }

    // An insertion passes an empty before image and a deletion an empty after image; the key
    // column is ID in each case.
    static Mudanca mudanca(Operacao op, banco::Imagem antes, banco::Imagem depois) {
        return {"DESFAZ_T", op, {"ID"}, std::move(antes), std::move(depois)};
    }

    // A kept run of `rotina` whose journal holds `grupos` (the last one without its commit mark when
    // `ultimoSemCommit`).
    std::filesystem::path guarda(const std::string& rotina, std::chrono::system_clock::time_point inicio,
                                 const std::vector<std::vector<Mudanca>>& grupos,
                                 bool ultimoSemCommit = false) {
        principal::ResumoExecucao resumo;
        resumo.concluida = true;
        principal::RelatorioExecucao relatorio;
        relatorio.rotina = rotina;
        relatorio.inicio = inicio;
        // Built from the same settings that desfaz connects with, so the kept run names the very
        // database it will be undone in.
        relatorio.banco = banco::ConnectionSettings(db.settings()).describeDatabase();
        // The run is kept first because the journal's path is derived from the path this returns.
        const auto kept = principal::guardaExecucao(resumo, relatorio, pasta);
        principal::Diario diario(principal::diarioDaExecucao(kept));
        for (std::size_t g = 0; g < grupos.size(); ++g) {
            std::vector<const Mudanca*> ms;
            // The journal takes pointers; they point into grupos, which outlives the call.
            for (const auto& m : grupos[g]) ms.push_back(&m);
            diario.grupo(ms);
            // With two groups and ultimoSemCommit, group 0 gets its mark and group 1 does not, as
            // when a program dies between writing the journal and learning of the commit.
            if (!(ultimoSemCommit && g + 1 == grupos.size())) diario.confirmado();
        }
        return kept;
    }

    // Opens a fresh connection for each call, so no transaction or session state passes from one
    // undo to the next.
    principal::ResultadoDoDesfazer desfaz(const std::filesystem::path& execucao, bool simulacao) {
        banco::Conexao conexao(db.settings());
        return principal::desfazExecucao(conexao, execucao, simulacao);
    }

    // Narrowed to the two tables under test, so the rows the trigger writes to DESFAZ_MARCA do not
    // count as differences.
    testsupport::DatabaseContents conteudo() {
        auto c = testsupport::databaseContents(db.path());
        return {{"DESFAZ_T", c["DESFAZ_T"]}, {"DESFAZ_LOG", c["DESFAZ_LOG"]}};
    }

    // Start times one minute apart for consecutive arguments: a larger minuto is a later run,
    // which is what the last in, first out test orders by.
    static std::chrono::system_clock::time_point as(int minuto) {
        return std::chrono::system_clock::from_time_t(1735700000 + 60 * minuto);
    }

    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    std::filesystem::path pasta = dir / "execucoes";
};

TEST_F(Desfazer, ARunAndItsUndoLeaveTheTablesAsBeforeExceptTheRowChangedSince) {
    // A product trigger can tell the undo's statements from the others.
    testsupport::execute(db, "create table DESFAZ_MARCA (QUEM varchar(255))");
    // Copies the session variable CONVERSOR_DESFAZ on each insert or delete in DESFAZ_LOG. It is
    // null when the statement's session has not set it, which tells the test's own insert from the
    // undo's delete.
    testsupport::execute(
        db,
        "create trigger DESFAZ_LOG_MARCA for DESFAZ_LOG after insert or delete as begin "
        "insert into DESFAZ_MARCA values (rdb$get_context('USER_SESSION', 'CONVERSOR_DESFAZ')); end");
    // Taken after SetUp and before the run's changes: this is the state the undo has to bring
    // back.
    const auto antes = conteudo();
    // The run: row 1 updated, 4 inserted, 3 deleted whole, 2 updated, a row without a key inserted.
    const auto l1 = linha(1, "Ana", 1050, std::string("texto\tcom\ncontrole"));
    const auto l1b = linha(1, "Ana Maria", 2000, std::string("outro"));
    const auto l2 = linha(2, "Bia", 0), l2b = linha(2, "Beatriz", 1);
    const auto l3 = linha(3, "Caio 'aspas' \"duplas\"", -99);
    const auto l4 = linha(4, "Novo", 7);
    // These five statements are the run itself, in the order in which the journal lists them
    // further down.
    altera(l1b);
    insere(l4);
    testsupport::execute(db, "delete from DESFAZ_T where ID = 3");
    altera(l2b);
    testsupport::execute(db, "insert into DESFAZ_LOG values ('igual', 1)");
    // The key list is empty because the table has none, and the before image is empty because this
    // is an insertion.
    Mudanca log{
        "DESFAZ_LOG", Operacao::Insercao, {}, {}, {{"TEXTO", std::string("igual")}, {"N", std::int64_t{1}}}};
    // Two groups stand for two commits, with 2 and 3 changes; the undo must cross the border
    // between them backwards.
    const auto execucao =
        guarda("cnae", as(0),
               {{mudanca(Operacao::Alteracao, l1, l1b), mudanca(Operacao::Insercao, {}, l4)},
                {mudanca(Operacao::Exclusao, l3, {}), mudanca(Operacao::Alteracao, l2, l2b), log}});
    // Someone else changes row 2 afterwards.
    const auto l2c = linha(2, "Beatriz Souza", 1);
    // NOME no longer equals the after image l2b, so restoring l2 would wipe out someone else's
    // work. The undo has to leave this row and say so.
    altera(l2c);
    const auto depois = conteudo();

    const auto simulado = desfaz(execucao, true);
    ASSERT_TRUE(simulado.recusa.empty()) << simulado.recusa;
    EXPECT_TRUE(testsupport::contentDifferences(depois, conteudo()).empty()) << "a dry run wrote";
    // Five journal entries give five lines: 4 restored and 1 kept.
    ASSERT_EQ(simulado.mudancas.linhas.size(), 5u);
    EXPECT_EQ(simulado.mudancas.restauradas, 4u);
    EXPECT_EQ(simulado.mudancas.mantidas, 1u);
    // Reverse order, and the row left is named by its table and key.
    EXPECT_EQ(simulado.mudancas.linhas.front().tabela, "DESFAZ_LOG");
    // Index 1 is the last but one entry of the journal, the update of row 2.
    EXPECT_EQ(simulado.mudancas.linhas[1].desfecho, DesfechoDoDesfazer::Mantida);
    EXPECT_EQ(simulado.mudancas.linhas[1].chave, "ID=2");
    EXPECT_NE(
        principal::textoDaLinhaDesfeita(simulado.mudancas.linhas[1], true).find("mantida: DESFAZ_T ID=2"),
        std::string::npos);

    // The real undo must reach the same counts the dry run announced.
    const auto feito = desfaz(execucao, false);
    ASSERT_TRUE(feito.recusa.empty()) << feito.recusa;
    EXPECT_EQ(feito.mudancas.restauradas, 4u);
    EXPECT_EQ(feito.mudancas.mantidas, 1u);
    auto esperado = antes;
    // Row 2 stays as the other user left it.
    auto agora = conteudo();
    const auto diferencas = testsupport::contentDifferences(esperado, agora);
    EXPECT_NE(diferencas.find("Beatriz Souza"), std::string::npos) << diferencas;
    // Putting row 2 back by hand removes the one expected difference. If the contents then equal
    // antes, the other four changes were taken back exactly, computed column and duplicate log
    // rows included.
    altera(l2);
    EXPECT_TRUE(testsupport::contentDifferences(antes, conteudo()).empty())
        << testsupport::contentDifferences(antes, conteudo());

    // One null mark comes from the run's own insert. The dry run's delete must leave no mark, as
    // its work is rolled back, and the real undo's delete leaves one carrying the name of the run
    // undone.
    EXPECT_EQ(testsupport::column(db, "select count(*) as V from DESFAZ_MARCA where QUEM is null"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(testsupport::column(db, "select count(*) as V from DESFAZ_MARCA where QUEM = ?",
                                  {execucao.filename().string()}),
              std::vector<std::string>{"1"});
    // The undo is a kept run with its own journal: the changes it made.
    ASSERT_FALSE(feito.guardada.empty()) << feito.erroAoGuardar;
    const auto seu = principal::leDiario(principal::diarioDaExecucao(feito.guardada));
    // Four and not five, since the kept row was not written. The first entry is the deletion that
    // took back the last insertion.
    ASSERT_EQ(seu.entradas.size(), 4u);
    EXPECT_TRUE(seu.entradas.front().confirmada);
    EXPECT_EQ(seu.entradas.front().mudanca.operacao, Operacao::Exclusao);  // the log row inserted

    // Twice: refused, naming the undo.
    const auto outra = desfaz(execucao, false);
    EXPECT_NE(outra.recusa.find("já foi desfeita por " + feito.guardada.filename().string()),
              std::string::npos)
        << outra.recusa;
}

TEST_F(Desfazer, AChangeWhoseCommitNeverCameCountsAsRestored) {
    const auto l1 = linha(1, "Ana", 1050, std::string("texto\tcom\ncontrole"));
    const auto l1b = linha(1, "Ana Maria", 2000);
    // Of the four changes journalled below, this is the one really made in the database.
    altera(l1b);
    // The second group's commit never came: its rows are as before (and one of no table's key).
    const auto execucao = guarda("Bravela", as(0),
                                 {{mudanca(Operacao::Alteracao, l1, l1b)},
                                  {mudanca(Operacao::Exclusao, linha(2, "Bia", 0), {}),
                                   mudanca(Operacao::Insercao, {}, linha(9, "x", 1)),
                                   Mudanca{"DESFAZ_LOG",
                                           Operacao::Exclusao,
                                           {},
                                           {{"TEXTO", std::string("igual")}, {"N", std::int64_t{1}}},
                                           {}}}},
                                 true);
    const auto antes = testsupport::databaseContents(db.path());
    const auto feito = desfaz(execucao, false);
    ASSERT_TRUE(feito.recusa.empty()) << feito.recusa;
    // 1 restored and 3 already as before: row 2 still exists, row 9 does not, and the log row said
    // to be deleted is there.
    EXPECT_EQ(feito.mudancas.restauradas, 1u);
    EXPECT_EQ(feito.mudancas.jaRestauradas, 3u);
    EXPECT_EQ(feito.mudancas.mantidas, 0u);
    EXPECT_EQ(testsupport::column(db, "select NOME as V from DESFAZ_T where ID = 1"),
              std::vector<std::string>{"Ana"});
    // Still two equal rows: the undo did not insert a third for a deletion that never took effect.
    EXPECT_EQ(testsupport::column(db, "select count(*) as V from DESFAZ_LOG"), std::vector<std::string>{"2"});
}

TEST_F(Desfazer, LastInFirstOut) {
    // NOME of row 1 goes from Ana to Primeira to Segunda, one kept run for each step.
    const auto l1 = linha(1, "Ana", 1050, std::string("texto\tcom\ncontrole"));
    const auto l1b = linha(1, "Primeira", 1), l1c = linha(1, "Segunda", 2);
    altera(l1b);
    const auto primeira = guarda("cnae", as(0), {{mudanca(Operacao::Alteracao, l1, l1b)}});
    altera(l1c);
    const auto segunda = guarda("Bravela", as(1), {{mudanca(Operacao::Alteracao, l1b, l1c)}});
    // A later run that touched other rows does not stand in the way.
    const auto alheia = guarda("cnae", as(2), {{mudanca(Operacao::Insercao, {}, linha(7, "x", 1))}});
    insere(linha(7, "x", 1));

    // Row 1 now holds what segunda wrote, so primeira cannot be undone before it. The refusal
    // names the run in the way, and the row keeps its value.
    const auto recusada = desfaz(primeira, false);
    EXPECT_NE(recusada.recusa.find(segunda.filename().string()), std::string::npos) << recusada.recusa;
    EXPECT_EQ(testsupport::column(db, "select NOME as V from DESFAZ_T where ID = 1"),
              std::vector<std::string>{"Segunda"});

    // Newest first works: Segunda goes back to Primeira, and then the older run can take it to
    // Ana.
    const auto desfezSegunda = desfaz(segunda, false);
    ASSERT_TRUE(desfezSegunda.recusa.empty()) << desfezSegunda.recusa;
    const auto desfezPrimeira = desfaz(primeira, false);
    ASSERT_TRUE(desfezPrimeira.recusa.empty()) << desfezPrimeira.recusa;
    EXPECT_EQ(desfezPrimeira.mudancas.restauradas, 1u);
    EXPECT_EQ(testsupport::column(db, "select NOME as V from DESFAZ_T where ID = 1"),
              std::vector<std::string>{"Ana"});

    // Undoing the undo of the second run gives its change back; then the first is refused again,
    // naming the second.
    const auto refeita = desfaz(desfezPrimeira.guardada, false);
    ASSERT_TRUE(refeita.recusa.empty()) << refeita.recusa;
    EXPECT_EQ(testsupport::column(db, "select NOME as V from DESFAZ_T where ID = 1"),
              std::vector<std::string>{"Primeira"});
    // The undo of segunda itself was not taken back, so asking for it once more must be refused.
    EXPECT_FALSE(desfaz(segunda, false).recusa.empty());
    (void)alheia;
}

TEST_F(Desfazer, NamesFromTheJournalAreCheckedAgainstTheCatalogue) {
    // Two names carry a double quote that would end a quoted identifier and let the rest run as
    // SQL; the third is well formed but names no table.
    for (const auto& [tabela, coluna] :
         {std::pair<std::string, std::string>{"DESFAZ_T\" where 1=1 --", "NOME"},
          {"DESFAZ_T", "NOME\" = NOME, \"ID"},
          {"NAO_EXISTE", "NOME"}}) {
        Mudanca m{tabela,
                  Operacao::Alteracao,
                  {"ID"},
                  {{"ID", std::int64_t{1}}, {coluna, std::string("a")}},
                  {{"ID", std::int64_t{1}}, {coluna, std::string("b")}}};
        const auto antes = conteudo();
        // The name lengths give each run its own start minute: 22 + 4 = 26, 8 + 17 = 25 and 10 + 4
        // = 14.
        const auto execucao = guarda("cnae", as(static_cast<int>(tabela.size() + coluna.size())), {{m}});
        // A name that fails the check raises an exception instead of filling recusa, and the
        // tables must be untouched afterwards.
        EXPECT_THROW(desfaz(execucao, false), std::runtime_error) << tabela << " " << coluna;
        EXPECT_TRUE(testsupport::contentDifferences(antes, conteudo()).empty());
    }
}

}  // namespace
