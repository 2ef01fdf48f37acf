/*
 * Exercises the database layer against real Firebird databases, from connecting and binding values
 * to transactions, errors and cached inserts. Most cases use a fixture in which two queries share
 * one connection to a test database, so a test can keep a result open on one and write through the
 * other. A connection opens with its first statement, and a statement issued outside a transaction
 * commits by itself, which is why many tests insert and then read back without a commit. Tests
 * that need uncommitted work to stay invisible read through a second connection. The later cases
 * build their own connection on a temporary copy of a template file, to control its path, settings
 * or credentials.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "banco/CachedInsert.h"
#include "banco/Conexao.h"
#include "banco/DatabaseError.h"
#include "banco/Query.h"
#include "banco/Schema.h"
#include "funcoes/Conversion.h"
#include "funcoes/Utf8.h"
#include "platform/Platform.h"
#include "support/database/TestDatabase.h"

using banco::Conexao;
using banco::DatabaseError;
using banco::Null;
using banco::Param;
using banco::Query;
using funcoes::Amount;
using funcoes::ExactDecimal;
using testsupport::TestDatabase;

namespace {

// Both queries are bound to the same connection, so they share its transaction state. QVerifica
// carries most statements, and QAuxiliar is there for work that must not disturb a result
// QVerifica has open.
class ConexaoTest : public ::testing::Test {
  protected:
    ConexaoTest() : conexao(db.settings()), QVerifica(conexao), QAuxiliar(conexao) {}

    // ID is the one column that refuses null, so a test may fill just the columns it cares about.
    // AMT has four decimals and AREA six, which lets the tests tell an exact value from one
    // rounded to four.
    void createTypesTable() {
        QVerifica.execute(
            "create table TIPOS (ID integer not null primary key, TXT varchar(30), CH char(5), "
            "AMT numeric(18,4), AREA numeric(18,6), DT date, TS timestamp, OBS blob sub_type text, "
            "D double precision)",
            {});
    }

    // Declaration order matters here: the connection takes its settings from db and the queries
    // take the connection, so each must be built after what it uses. Destruction runs in reverse,
    // so the queries and the connection are gone before the database is.
    TestDatabase db;
    Conexao conexao;
    Query QVerifica;
    Query QAuxiliar;
};

TEST_F(ConexaoTest, ConnectsOnTheFirstStatementOnly) {
    EXPECT_FALSE(conexao.connected());
    QVerifica.open("select 1 UM from RDB$DATABASE", {});
    EXPECT_TRUE(conexao.connected());
    EXPECT_EQ(QVerifica.asInteger("um"), 1);  // names compare without regard to case
}

// Each C++ type is bound to the column kind it belongs to and read back both as text and as a
// typed value. The amount counts ten-thousandths, so -951234 is -95.1234; the exact decimal holds
// digits and scale, so {9512345, 5} is 95.12345.
TEST_F(ConexaoTest, TypedParametersRoundTrip) {
    createTypesTable();
    QVerifica.execute(
        "insert into TIPOS (ID, TXT, CH, AMT, AREA, DT, TS, OBS, D) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {std::int64_t{1}, std::string("Olho D'Água"), std::string("ab"), Amount::fromTenThousandths(-951234),
         ExactDecimal{9512345, 5}, banco::Date{2014, 12, 23}, banco::Timestamp{{2014, 12, 23}, 14, 5, 9},
         std::string("linha 1\rlinha 2"), Null{}});

    QVerifica.open("select * from TIPOS where ID = ?", {std::int64_t{1}});
    ASSERT_FALSE(QVerifica.isEmpty());
    EXPECT_EQ(QVerifica.asString("TXT"), "Olho D'Água");
    EXPECT_EQ(QVerifica.asAmount("AMT"), Amount::fromTenThousandths(-951234));
    EXPECT_EQ(QVerifica.asString("AMT"), "-95,1234");
    EXPECT_EQ(QVerifica.asString("AREA"), "95,12345");  // stored as written, not rounded to four decimals
    // 95.12345 lies exactly midway between 95.1234 and 95.1235. The tie goes to the even last
    // digit, 4, where rounding halves up would give 951235.
    EXPECT_EQ(QVerifica.asAmount("AREA"), Amount::fromTenThousandths(951234));  // halves to even
    EXPECT_EQ(QVerifica.asString("DT"), "23/12/2014");
    EXPECT_EQ(QVerifica.asString("TS"), "23/12/2014 14:05:09");
    // The lone carriage return must survive the trip through the blob, without being turned into
    // another line break.
    EXPECT_EQ(QVerifica.asString("OBS"), "linha 1\rlinha 2");
    EXPECT_EQ(QVerifica.asInteger("ID"), 1);
}

// The row is inserted with its ID alone, which leaves the other columns null. Reading a null
// throws nothing and yields the empty value of the type asked for, whatever the column's own type,
// so isNull is what distinguishes a null from a stored zero or empty text.
TEST_F(ConexaoTest, NullsReadAsEmptyTextAndZero) {
    createTypesTable();
    QVerifica.execute("insert into TIPOS (ID) values (?)", {std::int64_t{2}});
    QVerifica.open("select TXT, CH, AMT, DT, OBS, D, ID from TIPOS", {});
    for (const char* column : {"TXT", "CH", "AMT", "DT", "OBS", "D"}) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(QVerifica.isNull(column));
        EXPECT_EQ(QVerifica.asString(column), "");
        EXPECT_EQ(QVerifica.asInteger(column), 0);
        EXPECT_EQ(QVerifica.asAmount(column), Amount());
    }
    EXPECT_FALSE(QVerifica.isNull("ID"));
}

// Padding counts characters, not bytes. "ÁÉ" takes four bytes in UTF-8 but two characters, so it
// gets three blanks in a CHAR(5), just as "ab" does; counting bytes would leave it with one.
TEST_F(ConexaoTest, CharColumnsKeepTheirBlanksUpToTheDeclaredLength) {
    createTypesTable();
    QVerifica.execute("insert into TIPOS (ID, CH) values (1, ?)", {std::string("ab")});
    QVerifica.execute("insert into TIPOS (ID, CH) values (2, ?)", {std::string("ÁÉ")});
    QVerifica.open("select CH from TIPOS order by ID", {});
    EXPECT_EQ(QVerifica.asString("CH"), "ab   ");
    QVerifica.next();
    EXPECT_EQ(QVerifica.asString("CH"), "ÁÉ   ");
}

TEST_F(ConexaoTest, TextsTravelThroughWin1252AndACharacterItLacksIsNamed) {
    createTypesTable();
    // The dash, the euro sign and the curly quotes exist in WIN1252 but not in Latin-1, so this
    // text would not survive a plain Latin-1 conversion.
    QVerifica.execute("insert into TIPOS (ID, TXT) values (1, ?)", {std::string("Ação – 5 € “x”")});
    QVerifica.open("select TXT from TIPOS", {});
    EXPECT_EQ(QVerifica.asString("TXT"), "Ação – 5 € “x”");

    try {
        // The arrow has no WIN1252 byte. The error must carry the whole value, the offending
        // character and its code point, so that a user can find the text to correct.
        QVerifica.execute("insert into TIPOS (ID, TXT) values (2, ?)", {std::string("seta → aqui")});
        FAIL() << "a character outside WIN1252 was accepted";
    } catch (const funcoes::CharacterOutsideCodePage& error) {
        EXPECT_EQ(error.value(), "seta → aqui");
        EXPECT_EQ(error.character(), "→");
        EXPECT_NE(std::string(error.what()).find("U+2192"), std::string::npos) << error.what();
    }
    QVerifica.open("select count(*) N from TIPOS", {});
    EXPECT_EQ(QVerifica.asInteger("N"), 1);  // nothing was sent, no question mark stored
}

// The product's own programs speak WIN1252: a column declared without a character set must hold
// the same single bytes they would write.
TEST_F(ConexaoTest, AColumnWithoutACharacterSetReceivesWin1252Bytes) {
    // Character set NONE makes the server store the bytes as they arrive, so this column shows
    // exactly what the client sent.
    QVerifica.execute("create table SEM_CHARSET (ID integer, TXT varchar(40) character set NONE)", {});
    const std::string texto = "Conceição Ávila ÇÃO ü";
    QVerifica.execute("insert into SEM_CHARSET (ID, TXT) values (1, ?)", {texto});
    QVerifica.open(
        "select TXT, octet_length(TXT) BYTES, "
        "cast(TXT as varchar(40) character set OCTETS) CRU from SEM_CHARSET",
        {});
    EXPECT_EQ(QVerifica.asString("TXT"), texto);
    // One byte per character is the mark of WIN1252: the text has 21 characters, while its UTF-8
    // form takes 27 bytes because six letters are accented.
    EXPECT_EQ(QVerifica.asInteger("BYTES"), static_cast<std::int64_t>(utf8::length(texto)));
    // The cast to OCTETS returns the raw bytes with no conversion on the way back. The next check
    // pins the converter to known byte values, so that this comparison does not rest on the
    // converter alone.
    EXPECT_EQ(QVerifica.asString("CRU"), funcoes::ToWin1252(texto));
    EXPECT_EQ(funcoes::ToWin1252("ção"), "\xE7\xE3o");
}

TEST_F(ConexaoTest, StatementTextsArePreparedOnceAndReused) {
    createTypesTable();
    // The count is taken after the table is created, so statements prepared for the setup do not
    // enter the difference.
    const auto before = conexao.preparedCount();
    for (int id = 1; id <= 50; ++id) {
        // Texts of very different lengths share the same prepared statement.
        QVerifica.execute("insert into TIPOS (ID, TXT) values (?, ?)",
                          {std::int64_t{id}, std::string(static_cast<std::size_t>(id % 30), 'x')});
    }
    EXPECT_EQ(conexao.preparedCount(), before + 1);
    QVerifica.open("select count(*) N, max(char_length(TXT)) L from TIPOS", {});
    EXPECT_EQ(QVerifica.asInteger("N"), 50);
    // Lengths follow id % 30, so they run from 0 (id 30) to 29 (ids 29 and so on down from there),
    // and the longest stored text has 29 characters.
    EXPECT_EQ(QVerifica.asInteger("L"), 29);
}

// The updates run outside a transaction, so each one commits while the other query's result is
// still open. The walk must survive those commits and visit each of the five rows once; the update
// leaves COD_CNT, the ordering column, unchanged.
TEST_F(ConexaoTest, OneObjectWalksAResultWhileTheOtherUpdatesTheSameTable) {
    for (int i = 1; i <= 5; ++i)
        QVerifica.execute(
            "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, ?, ?)",
            {std::string("00000000") + std::to_string(i), std::string("N") + std::to_string(i)});

    int walked = 0;
    for (QVerifica.open("select COD_CNT from GR_CONTRIBUINTES order by COD_CNT", {}); !QVerifica.eof();
         QVerifica.next()) {
        QAuxiliar.execute(
            "update GR_CONTRIBUINTES set LOGIN_ALT_CNT = 'INVALIDO' where COD_EMP_CNT = 1 and COD_CNT = ?",
            {QVerifica.asString("COD_CNT")});
        ++walked;
    }
    EXPECT_EQ(walked, 5);
    QVerifica.open("select count(*) N from GR_CONTRIBUINTES where LOGIN_ALT_CNT = 'INVALIDO'", {});
    EXPECT_EQ(QVerifica.asInteger("N"), 5);
}

TEST_F(ConexaoTest, AStatementOutsideATransactionIsCommittedAsItCompletes) {
    QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')", {});
    // A second connection sees committed rows only, so finding the row here proves that the insert
    // was committed and not merely visible to its own connection.
    Conexao other(db.settings());
    Query reader(other);
    reader.open("select count(*) N from GR_CONTRIBUINTES", {});
    EXPECT_EQ(reader.asInteger("N"), 1);
}

TEST_F(ConexaoTest, TransactionsCommitRollBackAndUndoOneUnitOfWork) {
    const banco::TTransactionDesc descriptor{1, 0, banco::Isolamento::ReadCommitted, 0};
    // This reads through the connection under test, which would also see its own uncommitted rows.
    // It is therefore called only after a rollback or a commit has settled them.
    auto count = [&] {
        QAuxiliar.open("select count(*) N from GR_CONTRIBUINTES", {});
        return QAuxiliar.asInteger("N");
    };

    conexao.startTransaction(descriptor);
    EXPECT_TRUE(conexao.inTransaction());
    QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')", {});
    conexao.rollback();
    EXPECT_FALSE(conexao.inTransaction());
    EXPECT_EQ(count(), 0);

    conexao.startTransaction(descriptor);
    QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')", {});
    // The unit begins after the first insert, so undoing it removes the second row alone. The
    // transaction stays open, and the commit then keeps '000000001', giving a count of 1.
    conexao.units().begin(banco::UnitKind::Atomic);
    QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')", {});
    conexao.flush();  // sent under the unit's savepoint
    conexao.units().undo({});
    conexao.commit();
    EXPECT_EQ(count(), 1);
}

TEST_F(ConexaoTest, ATransactionOnDemandStartsWithTheFirstStatementOnly) {
    conexao.units().startTransactionOnDemand({1, 0, banco::Isolamento::ReadCommitted, 0});
    EXPECT_FALSE(conexao.inTransaction());
    QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')", {});
    EXPECT_TRUE(conexao.inTransaction());
    // Rolling back shows that the insert ran inside the transaction it started: had it committed
    // on its own, the count below would be 1.
    conexao.rollback();
    QVerifica.open("select count(*) N from GR_CONTRIBUINTES", {});
    EXPECT_EQ(QVerifica.asInteger("N"), 0);

    conexao.units().startTransactionOnDemand({1, 0, banco::Isolamento::ReadCommitted, 0});
    conexao.units().cancelTransactionOnDemand();
    QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')", {});
    EXPECT_FALSE(conexao.inTransaction());  // committed on its own
}

TEST_F(ConexaoTest, AResultOpenWhenItsTransactionEndsKeepsItsLastRow) {
    conexao.startTransaction({1, 0, banco::Isolamento::ReadCommitted, 0});
    QVerifica.open("select 7 SETE from RDB$DATABASE", {});
    conexao.commit();
    EXPECT_EQ(QVerifica.asInteger("SETE"), 7);
    // The current row stays readable after the commit, but no further row can be fetched, so a
    // loop over the result ends here.
    EXPECT_TRUE(QVerifica.eof());
    QVerifica.close();
}

TEST_F(ConexaoTest, AResultOpenWhenTheConnectionCloses) {
    QVerifica.open("select 7 SETE from RDB$DATABASE", {});
    // Unlike a commit, a disconnect does not keep the last row: the result becomes inactive and
    // reading it throws. Closing it afterwards must still work, and the same query object can then
    // be opened again.
    conexao.setSettings(db.settings());  // disconnects
    EXPECT_FALSE(QVerifica.active());
    EXPECT_THROW(QVerifica.asInteger("SETE"), DatabaseError);
    QVerifica.close();
    QVerifica.open("select 8 OITO from RDB$DATABASE", {});  // connects again
    EXPECT_EQ(QVerifica.asInteger("OITO"), 8);
}

TEST_F(ConexaoTest, GeneratorsDrawInOrderAndIncrementZeroReadsTheLastValue) {
    const auto first = conexao.generatorValue("GEN_AREAS");
    const auto second = conexao.generatorValue("GEN_AREAS");
    EXPECT_EQ(second, first + 1);
    // An increment of zero leaves the generator where it is, so this returns the value drawn last
    // and uses up no number.
    EXPECT_EQ(conexao.generatorValue("GEN_AREAS", 0), second);
    // Text that is more than a generator name must end in a DatabaseError.
    EXPECT_THROW(conexao.generatorValue("GEN_AREAS; drop table X"), DatabaseError);
}

TEST_F(ConexaoTest, ServerErrorsKeepTheServersTextCodeAndSqlState) {
    try {
        QVerifica.execute("update TABELA_QUE_NAO_EXISTE set X = 1", {});
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Table unknown"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("TABELA_QUE_NAO_EXISTE"), std::string::npos);
        // This code is the general one for a dynamic SQL error; what identifies the unknown table
        // is the SQLSTATE and the message text.
        EXPECT_EQ(error.iscCode(), 335544569);  // isc_dsql_error
        EXPECT_EQ(error.sqlState(), "42S02");
    }
    // The statement has one placeholder and receives no value, which must be reported as an error.
    EXPECT_THROW(QVerifica.execute("select 1 from RDB$DATABASE where 1 = ?", {}), DatabaseError);
}

TEST_F(ConexaoTest, AnUpdateThatMatchesNothingIsNoError) {
    EXPECT_NO_THROW(QVerifica.execute("update GR_CONTRIBUINTES set NOME_CNT = ? where COD_CNT = ?",
                                      {std::string("x"), std::string("nada")}));
    QVerifica.open("select COD_CNT from GR_CONTRIBUINTES where COD_CNT = ?", {std::string("nada")});
    EXPECT_TRUE(QVerifica.isEmpty());
    EXPECT_TRUE(QVerifica.eof());
    // An open result without rows reads as empty text, whereas a result that is no longer active
    // throws.
    EXPECT_EQ(QVerifica.asString("COD_CNT"), "");
}

TEST_F(ConexaoTest, CachedInsertWritesTheColumnsSetAndKeepsARefusedRow) {
    banco::CachedInsert cdsDestino(conexao);
    cdsDestino.close();
    // The select serves to name the target: the table to insert into is taken from this text.
    cdsDestino.setCommandText("select * from CADCONTATOS where NLANCA IS NULL");
    cdsDestino.open();
    EXPECT_EQ(cdsDestino.table(), "CADCONTATOS");

    for (std::int64_t nlanca : {1, 2, 1}) {  // the third repeats the key and is refused
        cdsDestino.append();
        cdsDestino.set("NLANCA", nlanca);
        cdsDestino.set("EMAIL", std::string("a@b.c"));
        cdsDestino.post();
    }
    EXPECT_TRUE(cdsDestino.hasChanges());
    // The return value counts refused rows, not written ones: keys 1 and 2 go in, the repeated 1
    // does not. A refusal does not stop or undo the other rows, and the refused row moves from the
    // pending changes to rejected() with its error.
    EXPECT_EQ(cdsDestino.applyUpdates(-1), 1);
    EXPECT_FALSE(cdsDestino.hasChanges());
    ASSERT_EQ(cdsDestino.rejected().size(), 1u);
    EXPECT_NE(cdsDestino.rejected()[0].error.find("PRIMARY"), std::string::npos)
        << cdsDestino.rejected()[0].error;

    QVerifica.open("select count(*) N, max(NOME) NOME from CADCONTATOS", {});
    EXPECT_EQ(QVerifica.asInteger("N"), 2);
    // NOME was never set, so it is null in both rows; the maximum over nulls is null, which reads
    // as empty text.
    EXPECT_EQ(QVerifica.asString("NOME"), "");  // columns not set are not written

    cdsDestino.append();
    EXPECT_THROW(cdsDestino.set("NAO_EXISTE", std::int64_t{1}), DatabaseError);
    cdsDestino.close();
    EXPECT_TRUE(cdsDestino.rejected().empty());
}

// A semicolon ends a statement only outside literals, quoted identifiers and comments, and the
// doubled quote in 'a;b''c' does not close the literal. Comments are dropped from the results, and
// the blanks after the last semicolon do not make a fourth statement.
TEST(Schema, SplitsStatementsOutsideQuotesAndComments) {
    const auto statements = banco::splitStatements(
        "create table A (X varchar(5)); -- a comment; with a semicolon\n"
        "insert into A values ('a;b''c'); /* block; */ insert into \"B;\" values (1);  ");
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0], "create table A (X varchar(5))");
    EXPECT_EQ(statements[1], "insert into A values ('a;b''c')");
    EXPECT_EQ(statements[2], "insert into \"B;\" values (1)");
}

// The file's content is no database at all, so the refusal must come from the path being taken,
// and the content must be left untouched.
TEST(Schema, CreateDatabaseRefusesAnExistingFile) {
    testsupport::TempDir dir;
    const auto path = dir / "existe.fdb";
    testsupport::writeFile(path, "not a database");
    EXPECT_THROW(banco::createDatabase(path), DatabaseError);
    EXPECT_EQ(testsupport::readFile(path), "not a database");
}

TEST(Connection, AnUnreachableDatabaseFailsWithTheDriversMessageAndCanBeRetried) {
    testsupport::TempDir dir;
    banco::ConnectionSettings settings;
    settings.database = (dir / "ainda-nao-existe.fdb").string();
    // Building the connection does not touch the file, so the missing database shows up at the
    // first open.
    Conexao conexao(settings);
    Query q(conexao);
    try {
        q.open("select 1 UM from RDB$DATABASE", {});
        FAIL();
    } catch (const DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("ainda-nao-existe.fdb"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(conexao.connected());
    // Once the file is in place the same connection and query succeed, so a failed attempt must
    // leave no state behind that blocks the next one.
    std::filesystem::copy_file(testsupport::templateDatabase(), dir / "ainda-nao-existe.fdb");
    q.open("select 1 UM from RDB$DATABASE", {});
    EXPECT_EQ(q.asInteger("UM"), 1);
}

// The page cache asked for is the one the embedded engine opens the database with; 0 asks nothing.
TEST(Connection, OpensTheDatabaseWithThePageCacheOfTheSettings) {
    for (const int pages : {3000, 0}) {
        SCOPED_TRACE(pages);
        // Each pass opens a fresh copy in its own directory, so the cache size of one pass cannot
        // carry over to the other.
        testsupport::TempDir dir;
        const auto path = dir / "cache.fdb";
        std::filesystem::copy_file(testsupport::templateDatabase(), path);
        banco::ConnectionSettings settings;
        settings.database = path.string();
        settings.pageCache = pages;
        Conexao conexao(settings);
        Query q(conexao);
        q.open("select MON$PAGE_BUFFERS PAGINAS from MON$DATABASE", {});
        if (pages > 0) {
            EXPECT_EQ(q.asInteger("PAGINAS"), pages);
        } else {
            // With 0 the engine picks its own size, which the test does not fix: it only has to be
            // positive and differ from the 3000 asked for in the first pass.
            EXPECT_NE(q.asInteger("PAGINAS"), 3000);
            EXPECT_GT(q.asInteger("PAGINAS"), 0);
        }
    }
}

// Runs only where a Firebird server listens (CI starts one): CONVERSOR_TEST_SERVER names it as
// "host/port", and ISC_USER / ISC_PASSWORD hold the credentials.
TEST(Connection, ReachesARealServerWithTheUserAndPasswordOfTheEnvironment) {
    const char* server = std::getenv("CONVERSOR_TEST_SERVER");
    if (!server || !*server) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
    testsupport::TempDir dir;
    const auto path = dir / "servidor.fdb";
    std::filesystem::copy_file(testsupport::templateDatabase(), path);

    banco::ConnectionSettings settings;
    // The result has the form host/port:path. The path is opened by the server, so the server must
    // be able to reach the temporary directory of this test.
    settings.database = std::string(server) + ":" + path.string();
    {
        // The inner scope closes this connection before the wrong password is tried.
        Conexao conexao(settings);
        Query q(conexao);
        q.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, ?, ?)",
                  {std::string("000000001"), std::string("José")});
        q.open("select NOME_CNT, CURRENT_USER U from GR_CONTRIBUINTES", {});
        EXPECT_EQ(q.asString("NOME_CNT"), "José");
        std::string user = std::getenv("ISC_USER") ? std::getenv("ISC_USER") : "SYSDBA";
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char may hold.
        for (auto& c : user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(q.asString("U"), user);  // user names are kept in upper case
    }
    settings.passwordFile.clear();
    // The value is copied into a string because the pointer std::getenv returns may stop being
    // valid once the environment is changed.
    const std::string savedPassword = std::getenv("ISC_PASSWORD") ? std::getenv("ISC_PASSWORD") : "";
    platform::setEnvironment("ISC_PASSWORD", "wrong-password");
    Conexao refused(settings);
    Query q(refused);
    EXPECT_THROW(q.open("select 1 UM from RDB$DATABASE", {}), DatabaseError);
    // The environment belongs to the whole process, so the password is put back for the tests that
    // follow. EXPECT_THROW records a failure and carries on, so this line is reached even when the
    // expectation fails.
    platform::setEnvironment("ISC_PASSWORD", savedPassword.c_str());
}

}  // namespace

// What a run's journal is written from: before a group's commit is sent, the units it commits; a
// failure there (the journal cannot be written) stops the commit, and nothing of the group stays.
TEST_F(ConexaoTest, TheCommitObserverIsToldTheUnitsBeforeTheirCommitAndCanStopIt) {
    // This reads through the test database and not through the connection under test, so it counts
    // committed rows only.
    const auto visivel = [&] {
        return testsupport::column(db, "select count(*) as V from GR_CONTRIBUINTES").front();
    };
    // The failing pass has to come first. Both share one database, and the successful pass leaves
    // two rows behind, which would break the "0" expected before the commit and collide with the
    // keys inserted again.
    for (const bool falha : {true, false}) {
        conexao.units().reset();
        std::vector<std::uint64_t> contadas;
        std::string vistasAntes;
        int depois = 0;
        // The first callback runs before the commit and can stop it by throwing; the second runs
        // after a commit that succeeded. Both capture locals of this pass by reference, so the
        // observer must be removed before those locals go out of scope.
        conexao.units().setCommitObserver({[&](const std::vector<const banco::UnitOutcome*>& unidades) {
                                               for (const auto* unidade : unidades)
                                                   contadas.push_back(unidade->tag);
                                               vistasAntes = visivel();  // not committed yet
                                               if (falha)
                                                   throw std::runtime_error("o diário não foi gravado");
                                           },
                                           [&] { ++depois; }});
        conexao.startTransaction({1, 0, banco::Isolamento::ReadCommitted, 0});
        std::vector<std::uint64_t> tags;
        for (const char* codigo : {"000000001", "000000002"}) {
            tags.push_back(conexao.units().begin(banco::UnitKind::Atomic));
            QVerifica.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                              {std::string(codigo)});
            conexao.units().end(true);
        }
        // The exception thrown by the observer does not escape from here: it comes back as a
        // result that tests false, so the code below runs in both passes.
        const auto grupo = conexao.units().commitGroup();
        conexao.units().setCommitObserver({});
        conexao.units().endRun();
        EXPECT_EQ(contadas, tags);
        EXPECT_EQ(vistasAntes, "0");
        EXPECT_EQ(static_cast<bool>(grupo), !falha);
        EXPECT_EQ(depois, falha ? 0 : 1);
        EXPECT_FALSE(conexao.inTransaction());
        // Outcomes can still be looked up by tag after the run has ended. When the observer fails,
        // the units count as undone although their own statements raised no error.
        EXPECT_EQ(conexao.units().outcome(tags[1])->state,
                  falha ? banco::UnitState::Undone : banco::UnitState::Committed);
        EXPECT_EQ(visivel(), falha ? "0" : "2");
    }
}
