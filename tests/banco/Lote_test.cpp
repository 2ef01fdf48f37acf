// Writes that wait for a batch: they reach the database before anything that could see them, they
// keep the semantics of each statement on its own, a failing batch names its failing statement,
// and units of work undo exactly their own statements.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "banco/Attachment.h"
#include "banco/Benchmark.h"
#include "banco/Conexao.h"
#include "banco/DatabaseError.h"
#include "banco/Query.h"
#include "banco/StatementCache.h"
#include "funcoes/Conversion.h"
#include "support/TempDir.h"
#include "support/database/TestDatabase.h"

namespace {

using banco::Conexao;
using banco::DatabaseError;
using banco::Query;
using testsupport::TestDatabase;

const banco::TTransactionDesc kDescritor{1, 0, banco::Isolamento::ReadCommitted, 0};

class Lote : public ::testing::Test {
  protected:
    Lote() : conexao(db.settings()), q(conexao) {
        testsupport::execute(db,
                             "create table T (ID integer not null primary key, TXT varchar(10), N integer)");
    }

    std::vector<std::string> ids() { return testsupport::column(db, "select ID V from T order by ID"); }
    void insere(int id, const std::string& texto = "x") {
        q.execute("insert into T (ID, TXT) values (?, ?)", {std::int64_t{id}, texto});
    }

    TestDatabase db;
    Conexao conexao;
    banco::UnitsOfWork& unidades = conexao.units();
    Query q;
};

TEST_F(Lote, WritesWaitUntilAResultIsNeededAndThenGoAsOneBatch) {
    conexao.startTransaction(kDescritor);
    insere(1);
    insere(2);
    q.execute("update T set N = 7 where ID >= ?", {std::int64_t{1}});
    EXPECT_EQ(conexao.queuedCount(), 3u);
    EXPECT_EQ(conexao.batchCount(), 0u);

    // A select sees every write issued before it.
    Query leitura(conexao);
    leitura.open("select count(*) QUANTOS, sum(N) SOMA from T", {});
    EXPECT_EQ(leitura.asInteger("QUANTOS"), 2);
    EXPECT_EQ(leitura.asInteger("SOMA"), 14);
    EXPECT_EQ(conexao.queuedCount(), 0u);
    EXPECT_EQ(conexao.batchCount(), 1u);
    EXPECT_EQ(conexao.statementCount(), 4u);  // the queued ones count as they are issued

    // The affected rows of a queued statement are its own.
    q.execute("delete from T where ID = ?", {std::int64_t{99}});
    EXPECT_EQ(q.rowsAffected(), 0u);
    q.execute("update T set N = 1 where ID <= ?", {std::int64_t{2}});
    Query outra(conexao);
    outra.execute("delete from T where ID = ?", {std::int64_t{1}});
    EXPECT_EQ(q.rowsAffected(), 2u);
    EXPECT_EQ(outra.rowsAffected(), 1u);
    conexao.commit();
    EXPECT_EQ(ids(), std::vector<std::string>{"2"});
}

TEST_F(Lote, OutsideATransactionEachStatementCommitsAtOnce) {
    insere(1);
    EXPECT_EQ(conexao.queuedCount(), 0u);
    EXPECT_EQ(ids(), std::vector<std::string>{"1"});
    EXPECT_EQ(q.rowsAffected(), 1u);
}

TEST_F(Lote, ValuesKeepTheMeaningTheyHaveInAStatementOnItsOwn) {
    conexao.startTransaction(kDescritor);
    // An integer into a text column becomes its digits; a text compared with a text column compares
    // as text ("007" is not 7); a null stays null.
    q.execute("insert into T (ID, TXT, N) values (?, ?, ?)",
              {std::int64_t{1}, std::int64_t{123}, banco::Null{}});
    q.execute("insert into T (ID, TXT) values (?, ?)", {std::int64_t{2}, std::string("7")});
    q.execute("update T set N = 1 where TXT = ?", {std::string("007")});
    q.execute("update T set N = 2 where TXT = ?", {std::string("7")});
    conexao.commit();
    EXPECT_EQ(testsupport::column(db, "select TXT V from T where ID = 1"), std::vector<std::string>{"123"});
    EXPECT_EQ(testsupport::column(db, "select coalesce(N, -1) V from T order by ID"),
              (std::vector<std::string>{"-1", "2"}));
}

// A text for a text blob waits in the batch too; the blob holds the text, accents and line breaks
// as given, and a null stays null.
TEST_F(Lote, ATextForATextBlobWaitsInTheBatchAndKeepsItsCharacters) {
    testsupport::execute(db, "create table B (ID integer not null primary key, OBS blob sub_type text)");
    conexao.startTransaction(kDescritor);
    const std::string texto = "Campo Alterado = ÁREA\rUsuário que Alterou = JOÃO";
    q.execute("insert into B (ID, OBS) values (?, ?)", {std::int64_t{1}, texto});
    q.execute("insert into B (ID, OBS) values (?, ?)", {std::int64_t{2}, banco::Null{}});
    q.execute("update B set OBS = OBS || ? where ID = ?", {std::string(" fim"), std::int64_t{1}});
    EXPECT_EQ(conexao.queuedCount(), 3u);
    conexao.commit();
    EXPECT_EQ(conexao.batchCount(), 1u);
    EXPECT_EQ(testsupport::column(db, "select coalesce(OBS, '-') V from B order by ID"),
              (std::vector<std::string>{texto + " fim", "-"}));
}

TEST_F(Lote, AFailingBatchIsUndoneWholeAndItsErrorNamesTheFailingStatement) {
    conexao.startTransaction(kDescritor);
    insere(1);
    Query leitura(conexao);
    leitura.open("select ID from T", {});  // the first insert is sent
    insere(2);
    insere(1);  // a duplicate key
    insere(3);
    try {
        conexao.flush();
        FAIL() << "the duplicate key was accepted";
    } catch (const DatabaseError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("PRIMARY or UNIQUE KEY"), std::string::npos) << message;
        EXPECT_NE(message.find("Instrução: insert into T (ID, TXT) values (?, ?)"), std::string::npos)
            << message;
    }
    EXPECT_EQ(conexao.queuedCount(), 0u);
    // The transaction goes on: what was sent before the batch is there, nothing of the batch is.
    insere(4);
    conexao.commit();
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "4"}));
}

TEST_F(Lote, TooLongATextFailsTheSameWayItWouldOnItsOwn) {
    conexao.startTransaction(kDescritor);
    insere(1, "abcdefghijklmno");  // 15 characters into VARCHAR(10)
    try {
        conexao.commit();
        FAIL() << "the text was cut";
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("truncation"), std::string::npos) << error.what();
        // A statement sent alone is named as one in a block is.
        EXPECT_NE(std::string(error.what()).find("Instrução: insert into T"), std::string::npos)
            << error.what();
    }
    conexao.rollback();
    EXPECT_TRUE(ids().empty());
}

TEST_F(Lote, ACharacterOutsideTheCodePageStopsTheStatementWhenItIsIssued) {
    conexao.startTransaction(kDescritor);
    EXPECT_THROW(insere(1, "seta →"), funcoes::CharacterOutsideCodePage);
    EXPECT_EQ(conexao.queuedCount(), 0u);
    conexao.rollback();
}

TEST_F(Lote, AUnitUndoesOnlyItsOwnWorkWhateverItAlreadySent) {
    struct Caso {
        const char* nome;
        bool enviaNoMeio;      // a select in the middle sends the unit's first writes
        bool ultimoLoteFalha;  // the unit's last batch, sent as it ends, fails
    };
    for (const Caso caso : {Caso{"queued only", false, false}, Caso{"partly sent", true, false},
                            Caso{"partly sent, last batch fails", true, true}}) {
        SCOPED_TRACE(caso.nome);
        testsupport::execute(db, "delete from T");
        conexao.startTransaction(kDescritor);
        unidades.begin(banco::UnitKind::Atomic);
        insere(1);
        unidades.end(false);

        unidades.begin(banco::UnitKind::Atomic);
        insere(2);
        if (caso.enviaNoMeio) {
            Query leitura(conexao);
            leitura.open("select count(*) QUANTOS from T", {});
            EXPECT_EQ(leitura.asInteger("QUANTOS"), 2);
        }
        if (caso.ultimoLoteFalha) {
            insere(1);  // a key already there
            EXPECT_THROW(unidades.end(false), DatabaseError);
        } else {
            insere(3);
        }
        unidades.undo({});
        conexao.commit();
        EXPECT_EQ(ids(), std::vector<std::string>{"1"});
    }
}

TEST_F(Lote, AUnitThatBeganTheTransactionIsUndoneByRollingItBack) {
    unidades.startTransactionOnDemand(kDescritor);
    unidades.begin(banco::UnitKind::Atomic);
    insere(1);
    Query leitura(conexao);
    leitura.open("select ID from T", {});
    insere(2);
    unidades.undo({});
    EXPECT_FALSE(conexao.inTransaction());
    EXPECT_TRUE(ids().empty());
}

TEST_F(Lote, TheLegacyModelPreparesAndCommitsEveryStatementOnItsOwn) {
    conexao.installExecutor(std::make_unique<banco::LegacyExecutor>(conexao));
    unidades.startTransactionOnDemand(kDescritor);  // never started: each statement commits
    const auto unidade = unidades.begin(banco::UnitKind::Atomic);
    insere(1);
    insere(2);
    unidades.end(false);
    EXPECT_EQ(unidades.outcome(unidade)->state, banco::UnitState::Committed);
    EXPECT_FALSE(conexao.inTransaction());
    EXPECT_EQ(conexao.commitCount(), 2u);
    EXPECT_EQ(conexao.preparedCount(), 0u);
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2"}));
}

TEST_F(Lote, TheTraceSeesEveryStatementWithItsValues) {
    std::vector<std::string> vistos;
    conexao.installExecutor(std::make_unique<banco::TracingExecutor>(
        unidades, [&](const std::string& sql, const std::vector<banco::Param>& valores, bool abre) {
            vistos.push_back((abre ? "open " : "execute ") + sql + " #" + std::to_string(valores.size()));
        }));
    conexao.startTransaction(kDescritor);
    insere(1);
    q.open("select ID from T where ID = ?", {std::int64_t{1}});
    conexao.commit();
    EXPECT_EQ(vistos, (std::vector<std::string>{"execute insert into T (ID, TXT) values (?, ?) #2",
                                                "open select ID from T where ID = ? #1"}));
}

// Rows that send nothing before their end leave their writes queued, so that many rows reach the
// server in one batch; a later row's own work is undone without touching theirs.
TEST_F(Lote, UnitsThatSentNothingWaitForTheNextBatch) {
    conexao.startTransaction(kDescritor);
    for (int unidade = 1; unidade <= 3; ++unidade) {
        EXPECT_EQ(unidades.begin(banco::UnitKind::Atomic), static_cast<std::uint64_t>(unidade));
        insere(unidade);
        unidades.end(true);
    }
    EXPECT_EQ(conexao.queuedCount(), 3u);
    EXPECT_EQ(conexao.batchCount(), 0u);
    EXPECT_EQ(unidades.outcome(1)->state, banco::UnitState::Ended);

    // A later unit whose code fails before it sends anything is undone alone: the units that
    // waited go first, ahead of its savepoint.
    unidades.begin(banco::UnitKind::Atomic);
    insere(4);
    unidades.undo({});
    EXPECT_EQ(conexao.batchCount(), 2u);  // theirs, then its own (sent in case it fails, then undone)
    // A later unit that reads sends what waits first, and sees it.
    for (int unidade = 5; unidade <= 6; ++unidade) {
        unidades.begin(banco::UnitKind::Atomic);
        insere(unidade);
        unidades.end(true);
    }
    unidades.begin(banco::UnitKind::Atomic);
    Query leitura(conexao);
    leitura.open("select count(*) QUANTOS from T", {});
    EXPECT_EQ(leitura.asInteger("QUANTOS"), 5);
    leitura.close();
    unidades.end(true);
    conexao.commit();
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2", "3", "5", "6"}));
    // Each unit's outcome holds its own rows, whichever batch carried them.
    for (std::uint64_t unidade = 1; unidade <= 7; ++unidade) {
        SCOPED_TRACE(unidade);
        const auto* desfecho = unidades.outcome(unidade);
        ASSERT_NE(desfecho, nullptr);
        EXPECT_EQ(desfecho->state, unidade == 4 ? banco::UnitState::Undone : banco::UnitState::Committed);
        EXPECT_EQ(desfecho->rows,
                  unidade == 7 ? std::vector<std::uint64_t>{} : std::vector<std::uint64_t>{1});
        EXPECT_EQ(desfecho->statements, 1u);
    }
    EXPECT_EQ(unidades.lastCommitted(), 7u);

    // A unit that sent a write before its end does not wait: its savepoint covers only itself.
    conexao.startTransaction(kDescritor);
    unidades.begin(banco::UnitKind::Atomic);
    insere(8);
    conexao.flush();
    insere(9);
    unidades.end(true);
    EXPECT_EQ(conexao.queuedCount(), 0u);
    conexao.rollback();
}

TEST_F(Lote, AUnitThatWaitedAndFailsStopsThereAndTheUnitsBeforeItStay) {
    conexao.startTransaction(kDescritor);
    const std::vector<std::vector<int>> grupos{{1}, {2, 3}, {4, 1 /* a duplicate key */}, {5}};
    for (const auto& grupo : grupos) {
        unidades.begin(banco::UnitKind::Atomic);
        for (const int id : grupo) insere(id);
        unidades.end(true);
    }
    // The commit tells what stopped the group; the units before the failing one are committed
    // with it, and no transaction is left open.
    const auto grupo = unidades.commit();
    ASSERT_FALSE(grupo) << "the duplicate key was accepted";
    try {
        std::rethrow_exception(grupo.error);
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Instrução: insert into T (ID, TXT) values (?, ?)"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(conexao.inTransaction());
    ASSERT_TRUE(unidades.failure().has_value());
    EXPECT_EQ(unidades.failure()->tag, 3u);
    EXPECT_EQ(conexao.queuedCount(), 0u);
    EXPECT_EQ(unidades.outcome(3)->state, banco::UnitState::Undone);
    EXPECT_TRUE(unidades.outcome(3)->error);
    EXPECT_EQ(unidades.outcome(4)->state, banco::UnitState::Undone);
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(unidades.outcome(2)->state, banco::UnitState::Committed);
    EXPECT_EQ(unidades.outcome(2)->rows, (std::vector<std::uint64_t>{1, 1}));
    EXPECT_EQ(unidades.lastCommitted(), 2u);
}

// A routine that runs as one transaction: its units cannot be undone one by one, but a statement
// that waited and failed still names the unit that issued it, not the one that sent it.
TEST_F(Lote, ANamedUnitsFailingStatementNamesItWhereverItSurfaces) {
    conexao.startTransaction(kDescritor);
    const std::vector<std::vector<int>> grupos{{1}, {2, 1 /* a duplicate key */}, {3}};
    for (const auto& grupo : grupos) {
        unidades.begin(banco::UnitKind::Named);
        for (const int id : grupo) insere(id);
        unidades.end(true);
    }
    unidades.begin(banco::UnitKind::Named);
    Query leitura(conexao);
    EXPECT_THROW(leitura.open("select count(*) QUANTOS from T", {}), DatabaseError);
    ASSERT_TRUE(unidades.failure().has_value());
    EXPECT_EQ(unidades.failure()->tag, 2u);
    unidades.undo(std::current_exception());
    conexao.rollback();
    EXPECT_TRUE(ids().empty());
}

// The engine takes at most 255 tables in one request: a queue of more statements than that is sent
// in blocks it accepts, and every statement runs once.
TEST_F(Lote, AQueueOfManyStatementsGoesInBlocksTheEngineAccepts) {
    for (int id = 1; id <= 300; ++id) insere(id);  // outside a transaction: each commits at once
    conexao.startTransaction(kDescritor);
    for (int id = 1; id <= 300; ++id)
        q.execute("update T set N = ? where ID = ?", {std::int64_t{id}, std::int64_t{id}});
    conexao.commit();
    EXPECT_EQ(testsupport::column(db, "select count(*) V from T where N = ID"),
              std::vector<std::string>{"300"});
}

// Rows of a routine write the same statements: a unit that repeats the unit before it is one more
// pass of a loop in the block, so that many such units go in one request even when the block could
// not name their tables twice.
TEST_F(Lote, UnitsThatRepeatTheirStatementsGoAsPassesOfOneLoop) {
    testsupport::execute(db, "create generator GEN_T");
    testsupport::execute(db, "create table H (ID integer not null primary key, U integer)");
    for (int id = 1; id <= 100; ++id) insere(id);
    const std::string chave = "select CAST(gen_id(GEN_T,1) AS INTEGER) CODIGO from RDB$DATABASE";
    conexao.startTransaction(kDescritor);
    const auto lotes = conexao.batchCount();
    // Each unit adds its number to every row (the odd ones name rows that do not exist) and keeps a
    // line under a drawn key: 101 statements, more tables than a block names for two of them.
    for (int unidade = 1; unidade <= 12; ++unidade) {
        unidades.begin(banco::UnitKind::Atomic);
        for (int id = 1; id <= 100; ++id)
            q.execute("update T set N = coalesce(N, 0) + ? where ID = ?",
                      {std::int64_t{unidade}, std::int64_t{id + unidade % 2 * 1000}});
        q.executeWithDrawnKey(chave, "insert into H (ID, U) values (?, ?)", {std::int64_t{unidade}});
        unidades.end(true);
    }
    conexao.commit();
    EXPECT_LE(conexao.batchCount() - lotes, 3u);
    EXPECT_EQ(testsupport::column(db, "select distinct N V from T"), std::vector<std::string>{"42"});
    EXPECT_EQ(testsupport::column(db, "select U V from H order by ID"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    for (std::uint64_t unidade = 1; unidade <= 12; ++unidade) {
        SCOPED_TRACE(unidade);
        std::vector<std::uint64_t> linhas(100, unidade % 2 ? 0 : 1);
        linhas.push_back(1);
        EXPECT_EQ(unidades.outcome(unidade)->rows, linhas);
        EXPECT_EQ(unidades.outcome(unidade)->state, banco::UnitState::Committed);
    }
}

// Rows of a routine that mixes cases write in two forms, in any order: a block takes them in their
// order (each B unit adds one to the row the unit before it inserted); the same forms in another
// order are the same block, prepared once. Over a network one block takes a thousand of them, more
// statements than the block's text of counts holds at once.
class LoteEmDuasFormas : public ::testing::TestWithParam<bool> {};

TEST_P(LoteEmDuasFormas, UnitsOfSeveralFormsGoInOneBlockInTheirOrder) {
    const bool servidor = GetParam();
    const char* endereco = std::getenv("CONVERSOR_TEST_SERVER");
    if (servidor && (!endereco || !*endereco)) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
    TestDatabase db;
    testsupport::execute(db, "create table T (ID integer not null primary key, TXT varchar(10), N integer)");
    testsupport::TempDir pasta;
    banco::ConnectionSettings configuracao = db.settings();
    if (servidor) {
        std::filesystem::copy_file(db.path(), pasta / "servidor.fdb");
        configuracao = {};
        configuracao.database = std::string(endereco) + ":" + (pasta / "servidor.fdb").string();
    }
    Conexao conexao(configuracao);
    Query q(conexao);
    auto& unidades = conexao.units();

    const auto formaB = [](int i) { return i % 3 == 1 || i % 7 == 0; };
    conexao.startTransaction(kDescritor);
    int id = 0;
    std::vector<std::vector<std::uint64_t>> esperadas;
    const auto unidade = [&](bool b) {
        unidades.begin(banco::UnitKind::Atomic);
        ++id;
        q.execute("insert into T (ID, TXT) values (?, ?)", {std::int64_t{id}, std::string("x")});
        esperadas.push_back({1});
        if (b) {
            q.execute("update T set N = coalesce(N, 0) + 1 where ID = ?", {std::int64_t{id - 1}});
            esperadas.back().push_back(id > 1 ? 1 : 0);
        }
        unidades.end(true);
    };
    const auto lotes = conexao.batchCount();
    for (int i = 0; i < 1000; ++i) unidade(formaB(i));
    conexao.flush();
    const auto blocos = conexao.attachment().cache().blockCount();
    const auto lotesDaPrimeira = conexao.batchCount() - lotes;
    for (int i = 999; i >= 0; --i) unidade(formaB(i));
    conexao.flush();
    EXPECT_EQ(conexao.batchCount() - lotes, 2 * lotesDaPrimeira);
    if (servidor) {
        EXPECT_EQ(lotesDaPrimeira, 1u);
    }
    // The last block of each thousand holds fewer units; in another order, the same forms.
    EXPECT_LE(conexao.attachment().cache().blockCount(), blocos + (lotesDaPrimeira > 1 ? 1 : 0));
    conexao.commit();

    std::vector<std::string> esperado;
    for (int linha = 1; linha <= 2000; ++linha) {
        const bool seguinteB = linha < 1000 ? formaB(linha) : linha < 2000 && formaB(1999 - linha);
        esperado.push_back(std::to_string(linha) + (seguinteB ? " 1" : " -"));
    }
    std::vector<std::string> lidas;
    for (q.open("select ID || ' ' || coalesce(N, '-') V from T order by ID", {}); !q.eof(); q.next())
        lidas.push_back(q.asString("V"));
    EXPECT_EQ(lidas, esperado);
    for (std::uint64_t tag = 1; tag <= 2000; ++tag)
        ASSERT_EQ(unidades.outcome(tag)->rows, esperadas[tag - 1]) << tag;
}

INSTANTIATE_TEST_SUITE_P(EmbarcadoEServidor, LoteEmDuasFormas, ::testing::Bool());

// A row that binds its values to many statements (the merge's two codes, to each of its tables)
// sends each value once a pass: two hundred such units go in one block. The first unit binds the
// same value twice; the later ones do not, and keep them apart.
TEST_F(Lote, ValuesBoundAlikeInEveryPassGoOnceAPass) {
    std::string tabelas = "EXECUTE BLOCK AS BEGIN\n";
    for (int tabela = 0; tabela < 20; ++tabela)
        tabelas += "EXECUTE STATEMENT 'create table T" + std::to_string(tabela) +
                   " (ID integer not null primary key, N integer)';\n";
    testsupport::execute(db, tabelas + "END");
    conexao.startTransaction(kDescritor);
    for (int tabela = 0; tabela < 20; ++tabela)
        for (int id = 0; id < 10; ++id)
            q.execute("insert into T" + std::to_string(tabela) + " (ID) values (?)", {std::int64_t{id}});
    conexao.commit();
    conexao.startTransaction(kDescritor);
    const auto lotes = conexao.batchCount();
    for (int unidade = 1; unidade <= 200; ++unidade) {
        unidades.begin(banco::UnitKind::Atomic);
        for (int tabela = 0; tabela < 20; ++tabela)
            q.execute("update T" + std::to_string(tabela) + " set N = coalesce(N, 0) + ? where ID = ?",
                      {std::int64_t{unidade}, std::int64_t{unidade % 10}});
        unidades.end(true);
    }
    conexao.commit();
    EXPECT_EQ(conexao.batchCount() - lotes, 1u);
    std::vector<std::string> esperado;
    for (int id = 0; id < 10; ++id) {
        int soma = 0;
        for (int unidade = 1; unidade <= 200; ++unidade)
            if (unidade % 10 == id) soma += unidade;
        esperado.push_back(std::to_string(soma));
    }
    for (int tabela = 0; tabela < 20; ++tabela)
        EXPECT_EQ(testsupport::column(db, "select N V from T" + std::to_string(tabela) + " order by ID"),
                  esperado)
            << tabela;
}

// The rows a long block changes come back with it however many: each unit's row as it was before
// and after, in the unit's order, more images than one text of the answer holds.
TEST_F(Lote, TheImagesOfALongBlockComeBackUnitByUnit) {
    testsupport::execute(db, "alter table T add LONGO varchar(200)");
    conexao.startTransaction(kDescritor);
    for (int id = 1; id <= 300; ++id) insere(id);
    conexao.commit();
    const auto antigo = [](int id) { return std::string(150, 'a') + std::to_string(id); };
    const auto novo = [](int id) { return std::string(150, 'n') + std::to_string(id); };
    conexao.startTransaction(kDescritor);
    for (int id = 1; id <= 300; ++id)
        q.execute("update T set LONGO = ? where ID = ?", {antigo(id), std::int64_t{id}});
    conexao.commit();
    conexao.startTransaction(kDescritor);
    const auto lotes = conexao.batchCount();
    std::vector<std::uint64_t> tags;
    for (int id = 1; id <= 300; ++id) {
        tags.push_back(unidades.begin(banco::UnitKind::Atomic));
        q.execute("update T set LONGO = ? where ID = ?", {novo(id), std::int64_t{id}});
        unidades.end(true);
    }
    conexao.commit();
    EXPECT_EQ(conexao.batchCount() - lotes, 1u);
    const auto longo = [](const banco::Imagem& imagem) {
        for (const auto& valor : imagem)
            if (valor.coluna == "LONGO") return std::get<std::string>(valor.valor);
        return std::string("?");
    };
    for (int id = 1; id <= 300; ++id) {
        const auto& mudancas = unidades.outcome(tags[static_cast<std::size_t>(id - 1)])->mudancas;
        ASSERT_EQ(mudancas.size(), 1u) << id;
        EXPECT_EQ(longo(mudancas[0].antes), antigo(id)) << id;
        EXPECT_EQ(longo(mudancas[0].depois), novo(id)) << id;
    }
}

// A pass that fails undoes the block; the units are then applied one by one, and the run stops at
// the unit that issued the failing statement. A unit that repeats only the start of the one before
// it is written out on its own.
TEST_F(Lote, AFailingPassOfALoopStopsAtItsOwnUnit) {
    conexao.startTransaction(kDescritor);
    const std::vector<std::vector<int>> grupos{{101, 102, 103, 104, 105, 106, 107, 108, 109, 110},
                                               {201, 202, 203, 204, 205, 206, 207, 208, 209, 210},
                                               {301, 302, 303, 304, 305, 306},
                                               {401, 402, 403, 404, 405, 406, 407, 408, 409, 410},
                                               {501, 502, 503, 504, 505, 506, 507, 101, 509, 510},
                                               {601, 602, 603, 604, 605, 606, 607, 608, 609, 610}};
    for (const auto& grupo : grupos) {
        unidades.begin(banco::UnitKind::Atomic);
        for (const int id : grupo) insere(id);
        unidades.end(true);
    }
    EXPECT_THROW(conexao.commit(), DatabaseError);
    ASSERT_TRUE(unidades.failure().has_value());
    EXPECT_EQ(unidades.failure()->tag, 5u);
    EXPECT_FALSE(conexao.inTransaction());
    EXPECT_EQ(ids().size(), 36u);
    EXPECT_EQ(ids().back(), "410");
    EXPECT_EQ(unidades.outcome(4)->rows, std::vector<std::uint64_t>(10, 1));
    EXPECT_EQ(unidades.outcome(6)->state, banco::UnitState::Undone);
}

// A refused batch is taken apart and its units run again one by one: the units that stay keep the
// keys they drew for the block, the keys one by one gives them.
TEST_F(Lote, UnitsKeptAfterARefusedBatchHaveTheKeysOneByOneGivesThem) {
    testsupport::execute(db, "create generator GEN_T");
    testsupport::execute(db, "create table H (ID integer not null primary key, U integer)");
    insere(7);
    const std::string chave = "select CAST(gen_id(GEN_T,1) AS INTEGER) CODIGO from RDB$DATABASE";
    for (const bool repetidas : {false, true}) {
        SCOPED_TRACE(repetidas);
        testsupport::execute(db, "delete from H");
        testsupport::execute(db, "set generator GEN_T to 0");
        unidades.reset();
        conexao.startTransaction(kDescritor);
        for (int unidade = 1; unidade <= 12; ++unidade) {
            unidades.begin(banco::UnitKind::Atomic);
            // Units of many statements repeat as passes of a loop.
            const int vezes = repetidas ? 10 : 1;
            for (int k = 0; k < vezes; ++k)
                q.executeWithDrawnKey(chave, "insert into H (ID, U) values (?, ?)", {std::int64_t{unidade}});
            if (unidade == 9) insere(7);  // a duplicate key: the batch is refused at unit 9
            unidades.end(true);
        }
        // The commit stops at unit 9; the units before it are committed with it.
        ASSERT_FALSE(unidades.commit());
        ASSERT_TRUE(unidades.failure().has_value());
        EXPECT_EQ(unidades.failure()->tag, 9u);
        const auto linhas = testsupport::column(db, "select ID || ':' || U V from H order by ID");
        std::vector<std::string> umaAUma;
        int id = 0;
        for (int unidade = 1; unidade <= 8; ++unidade)
            for (int k = 0; k < (repetidas ? 10 : 1); ++k)
                umaAUma.push_back(std::to_string(++id) + ":" + std::to_string(unidade));
        EXPECT_EQ(linhas, umaAUma);
    }
}

}  // namespace
