// The connection a test keeps beside the one under test reads only what is committed, and sees each
// commit at its next statement: a test that checks that something was not written still sees the
// truth, as a connection of its own for each statement would.

#include <gtest/gtest.h>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "support/database/DatabaseContents.h"
#include "support/database/TestDatabase.h"

namespace {

using testsupport::TestConnection;

const std::string kInsere = "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)";
const std::string kContribuintes = "select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT";

TEST(TestConnection, ReadsWhatIsCommittedAndSeesEachCommitAtItsNextStatement) {
    for (const auto isolamento : {banco::Isolamento::ReadCommitted, banco::Isolamento::RepeatableRead}) {
        SCOPED_TRACE(static_cast<int>(isolamento));
        testsupport::TestDatabase db;
        TestConnection helper(db.path());
        banco::Conexao outra(db.settings());
        banco::Query q(outra);

        // What the helper writes is committed at once: the other connection sees it.
        helper.execute(kInsere, {std::string("000000001")});
        q.open(kContribuintes, {});
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.asString("V"), "000000001");
        q.close();

        banco::TTransactionDesc transacao;
        transacao.IsolationLevel = isolamento;
        outra.startTransaction(transacao);
        q.execute(kInsere, {std::string("000000002")});
        q.execute("delete from GR_CONTRIBUINTES where COD_CNT = '000000001'", {});
        outra.flush();
        const auto antes = testsupport::databaseContents(helper);
        EXPECT_EQ(helper.column(kContribuintes), std::vector<std::string>{"000000001"});
        outra.commit();
        EXPECT_EQ(helper.column(kContribuintes), std::vector<std::string>{"000000002"});
        EXPECT_NE(testsupport::contentDifferences(antes, testsupport::databaseContents(helper)), "");

        // Undone work is never seen.
        outra.startTransaction(transacao);
        q.execute("delete from GR_CONTRIBUINTES", {});
        outra.flush();
        outra.rollback();
        EXPECT_EQ(helper.column(kContribuintes), std::vector<std::string>{"000000002"});
        EXPECT_TRUE(helper.conexao().connected());
    }
}

// A test that runs conversor as a child process leaves the file free between its statements.
TEST(TestConnection, EachStatementLetsTheDatabaseGoAfterEveryStatement) {
    testsupport::TestDatabase db;
    TestConnection helper(db.path(), TestConnection::Mode::EachStatement);
    helper.execute(kInsere, {std::string("000000001")});
    EXPECT_FALSE(helper.conexao().connected());
    EXPECT_EQ(helper.column(kContribuintes), std::vector<std::string>{"000000001"});
    EXPECT_FALSE(helper.conexao().connected());
    EXPECT_THROW(helper.execute("insert into NAO_EXISTE values (1)"), std::exception);
    EXPECT_FALSE(helper.conexao().connected());
    const auto contents = testsupport::databaseContents(helper);
    EXPECT_FALSE(helper.conexao().connected());
    EXPECT_EQ(contents.at("GR_CONTRIBUINTES").size(), 1u);
}

// The contents hold every table, the empty ones too, whichever way they are read.
TEST(TestConnection, ContentsAreTheSameThroughAKeptConnectionAndAFreshOne) {
    testsupport::TestDatabase db;
    TestConnection helper(db.path());
    helper.execute(kInsere, {std::string("000000001")});
    helper.execute("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA) values (1, '0111301', null)");
    const auto mantida = testsupport::databaseContents(helper);
    const auto nova = testsupport::databaseContents(db.path());
    EXPECT_EQ(mantida, nova);
    EXPECT_EQ(mantida.size(), testsupport::databaseColumns(db.path()).size());
    ASSERT_EQ(mantida.at("LI_CNAE").size(), 1u);
    EXPECT_NE(mantida.at("LI_CNAE")[0].find("DESCRICAO_CNA=<null>"), std::string::npos)
        << mantida.at("LI_CNAE")[0];
    EXPECT_TRUE(mantida.at("IP_CAD_IPTU").empty());
}

}  // namespace
