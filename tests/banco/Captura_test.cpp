// Every row a write changes comes back with the write, as it was before and after: in a batched
// block, on its own, on the embedded engine and through a server.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "support/TempDir.h"
#include "support/database/TestDatabase.h"

namespace {

using banco::Mudanca;
using banco::Operacao;
using banco::Param;

// Every transaction these tests start by hand uses this one description, in read committed
// isolation.
const banco::TTransactionDesc kDescritor{1, 0, banco::Isolamento::ReadCommitted, 0};

enum class Onde { Embarcado, Servidor };

// The embedded run opens the test database where it lies. The server run gets a copy, made after
// the fixture's constructor has created the tables, so the copy holds them too.
// CONVERSOR_TEST_SERVER must be set by then, since a string cannot be built from a null pointer;
// SetUp skips the test before this call if it is not.
banco::ConnectionSettings configuracaoPara(Onde onde, const testsupport::TestDatabase& db,
                                           const testsupport::TempDir& dir) {
    if (onde == Onde::Embarcado) return db.settings();
    const auto caminho = dir / "servidor.fdb";
    std::filesystem::copy_file(db.path(), caminho);
    banco::ConnectionSettings settings;
    settings.database = std::string(std::getenv("CONVERSOR_TEST_SERVER")) + ":" + caminho.string();
    return settings;
}

// A value of an image as text, for comparing ("~" for NULL).
std::string texto(const Param& valor) {
    // Text comes out without quotes, so a string "~" would look like NULL here. A kind with no
    // branch of its own, such as a timestamp, gives "?".
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, banco::Null>) {
                return "~";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, banco::Date>) {
                // Day and month are not padded: 31 January 2024 gives "31.1.2024".
                return std::to_string(v.day) + "." + std::to_string(v.month) + "." + std::to_string(v.year);
            } else if constexpr (std::is_same_v<T, funcoes::ExactDecimal>) {
                return v.toString();
            } else {
                return "?";
            }
        },
        valor);
}

// "COLUNA=valor;..." of an image.
std::string imagem(const banco::Imagem& imagem) {
    // The columns keep the order of the image, so comparing two of these texts checks the order as
    // well as the names and values.
    std::string out;
    for (const auto& [coluna, valor] : imagem) out += coluna + "=" + texto(valor) + ";";
    return out;
}

class Captura : public ::testing::TestWithParam<Onde> {
  protected:
    // The tables are made here and not in SetUp because a server run copies the database file
    // there. C gets its rows later, from linhasDeInicio, while the one row of SEM_CHAVE is part of
    // the file from the start.
    Captura() {
        testsupport::execute(
            db,
            "create table C (ID integer not null primary key, TXT varchar(10), N numeric(15,2), "
            "D date, OBS blob sub_type text)");
        testsupport::execute(db, "create table SEM_CHAVE (A integer, B varchar(5))");
        testsupport::execute(db, "insert into SEM_CHAVE values (1, 'x')");
    }
    // An empty variable counts as unset. The skip returns at once, leaving conexao and q null, and
    // the test's body does not run.
    void SetUp() override {
        if (GetParam() == Onde::Servidor &&
            (!std::getenv("CONVERSOR_TEST_SERVER") || !*std::getenv("CONVERSOR_TEST_SERVER")))
            GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
        conexao = std::make_unique<banco::Conexao>(configuracaoPara(GetParam(), db, dir));
        q = std::make_unique<banco::Query>(*conexao);
        linhasDeInicio();
    }

    // The statements of one unit, the way a routine's row writes them.
    const std::vector<Mudanca>& escreve(bool emTransacao, bool soUma = false) {
        // The unit is opened inside the transaction and closed before the commit, and its outcome
        // is asked for by tag only after that. With emTransacao false no transaction is started,
        // and the same statements are run without one.
        auto& unidades = conexao->units();
        if (emTransacao) conexao->startTransaction(kDescritor);
        const auto tag = unidades.begin(banco::UnitKind::Atomic);
        // This goes before the insert on purpose of the count: ID >= 2 matches rows 2 and 3 only.
        // Were row 4 already there, it would be changed too and give one more image.
        q->execute("update C set TXT = TXT || ?, N = ? where ID >= ?",
                   {std::string("+"), funcoes::ExactDecimal::parse("9.25"), std::int64_t{2}});
        if (!soUma) {
            q->execute("insert into C (ID, TXT) values (?, ?)", {std::int64_t{4}, std::string("quatro")});
            q->execute("delete from C where ID = ?", {std::int64_t{1}});
            // No row has ID 99, so this statement must add nothing to the list of changes.
            q->execute("update C set TXT = ? where ID = ?", {std::string("nada"), std::int64_t{99}});
        }
        unidades.end(true);
        if (emTransacao) conexao->commit();
        return unidades.outcome(tag)->mudancas;
    }

    // The column V of a select, read through the connection under test.
    std::vector<std::string> coluna(const std::string& select) {
        // A query of its own leaves q untouched. The select has to name its column V, the only one
        // read.
        banco::Query leitura(*conexao);
        leitura.open(select, {});
        std::vector<std::string> valores;
        for (; !leitura.eof(); leitura.next()) valores.push_back(leitura.asString("V"));
        return valores;
    }
    // The delete comes first so that this can be called again within a test. Row 1 fills every
    // column, while rows 2 and 3 leave some null, so images with and without NULL are both
    // covered.
    void linhasDeInicio() {
        q->execute("delete from C", {});
        q->execute("insert into C values (1, 'um', 1.50, '2024-01-31', 'observação')", {});
        q->execute("insert into C values (2, 'dois', null, null, null)", {});
        q->execute("insert into C values (3, 'três', 3, null, null)", {});
    }

    // Members are destroyed in reverse order: q goes before the connection it was built on, and
    // the connection before the directory and database whose file it has open.
    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    std::unique_ptr<banco::Conexao> conexao;
    std::unique_ptr<banco::Query> q;
};

TEST_P(Captura, EachRowChangedComesBackBeforeAndAfterInTheOrderWritten) {
    for (const bool emTransacao : {true, false}) {
        SCOPED_TRACE(emTransacao ? "batched, in a transaction" : "each statement on its own");
        // The first pass deleted row 1 and inserted row 4; without this reset the second insert of
        // ID 4 would break the primary key.
        if (!emTransacao) linhasDeInicio();  // the same rows again
        const auto& mudancas = escreve(emTransacao);
        // Two rows updated, one inserted, one deleted and none for ID 99 make 4. The assertion
        // stops the test here, before a shorter list is indexed.
        ASSERT_EQ(mudancas.size(), 4u);
        // The update of many rows: each row, with its key and the columns written.
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(mudancas[i].tabela, "C");
            EXPECT_EQ(mudancas[i].operacao, Operacao::Alteracao);
            EXPECT_EQ(mudancas[i].chave, std::vector<std::string>{"ID"});
        }
        // The rows of one statement come in the engine's order, which nothing defines (it follows
        // where the records lie): they are compared by key.
        std::vector<std::pair<std::string, std::string>> atualizadas;
        for (std::size_t i = 0; i < 2; ++i)
            atualizadas.emplace_back(imagem(mudancas[i].antes), imagem(mudancas[i].depois));
        std::sort(atualizadas.begin(), atualizadas.end());
        EXPECT_EQ(atualizadas, (std::vector<std::pair<std::string, std::string>>{
                                   {"ID=2;TXT=dois;N=~;", "ID=2;TXT=dois+;N=9.25;"},
                                   {"ID=3;TXT=três;N=3.00;", "ID=3;TXT=três+;N=9.25;"}}));
        // The insert: its key and what it wrote.
        EXPECT_EQ(mudancas[2].operacao, Operacao::Insercao);
        // N, D and OBS are not named by the insert, so its image leaves them out instead of
        // showing them as NULL.
        EXPECT_TRUE(mudancas[2].antes.empty());
        EXPECT_EQ(imagem(mudancas[2].depois), "ID=4;TXT=quatro;");
        // The delete: the whole row, every column.
        EXPECT_EQ(mudancas[3].operacao, Operacao::Exclusao);
        EXPECT_EQ(imagem(mudancas[3].antes), "ID=1;TXT=um;N=1.50;D=31.1.2024;OBS=observação;");
        EXPECT_TRUE(mudancas[3].depois.empty());
        // And what was written is what the database holds.
        EXPECT_EQ(coluna("select ID || ':' || TXT V from C order by ID"),
                  (std::vector<std::string>{"2:dois+", "3:três+", "4:quatro"}));
    }
}

TEST_P(Captura, AUnitOfOneStatementAndATableWithoutKeyAreCapturedToo) {
    const auto& mudancas = escreve(true, /*soUma=*/true);
    ASSERT_EQ(mudancas.size(), 2u);
    EXPECT_EQ(imagem(mudancas[1].depois), "ID=3;TXT=três+;N=9.25;");

    auto& unidades = conexao->units();
    conexao->startTransaction(kDescritor);
    const auto tag = unidades.begin(banco::UnitKind::Atomic);
    // Only B is written, yet both images below must also carry A, as there is no key to name the
    // row.
    q->execute("update SEM_CHAVE set B = ? where A = ?", {std::string("y"), std::int64_t{1}});
    unidades.end(true);
    conexao->commit();
    const auto& semChave = unidades.outcome(tag)->mudancas;
    ASSERT_EQ(semChave.size(), 1u);
    // Without a key, the row is told by every column.
    EXPECT_TRUE(semChave[0].chave.empty());
    EXPECT_EQ(imagem(semChave[0].antes), "A=1;B=x;");
    EXPECT_EQ(imagem(semChave[0].depois), "A=1;B=y;");
}

TEST_P(Captura, ManyUnitsInOneBlockKeepTheirOwnChangesAndAFailedUnitNone) {
    auto& unidades = conexao->units();
    conexao->startTransaction(kDescritor);
    std::vector<std::uint64_t> tags;
    // Ten units that repeat their statements go as passes of one loop; the last one fails.
    for (int id = 10; id < 20; ++id) {
        tags.push_back(unidades.begin(banco::UnitKind::Atomic));
        // The tenth unit inserts ID 1, which already exists, so the primary key refuses it. The
        // other nine insert 10 to 18.
        q->execute("insert into C (ID, TXT) values (?, ?)",
                   {std::int64_t{id == 19 ? 1 : id}, std::string("n")});
        q->execute("update C set N = ? where ID = ?", {std::int64_t{id}, std::int64_t{2}});
        unidades.end(true);
    }
    // Ten units of two statements each. This must be read before the commit, which sends the
    // queue.
    EXPECT_EQ(conexao->queuedCount(), 20u);  // all of them wait for one block
    // One failed unit is enough for false, though the other nine keep their outcomes.
    EXPECT_FALSE(unidades.commit());
    for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& mudancas = unidades.outcome(tags[i])->mudancas;
        ASSERT_EQ(mudancas.size(), 2u);
        EXPECT_EQ(imagem(mudancas[0].depois), "ID=" + std::to_string(10 + i) + ";TXT=n;");
        // Index 1 is N, after the key. All units update row 2, so each sees what the one before
        // left: NULL for the first, then for i = 1 "10.00" before and "11.00" after.
        EXPECT_EQ(texto(mudancas[1].antes[1].valor), i == 0 ? "~" : std::to_string(9 + i) + ".00");
        EXPECT_EQ(texto(mudancas[1].depois[1].valor), std::to_string(10 + i) + ".00");
    }
    // The update of this unit could have succeeded alone, but it falls with the insert, so neither
    // is reported.
    EXPECT_TRUE(unidades.outcome(tags.back())->mudancas.empty());
}

TEST_P(Captura, ALongTextBlobIsToldAsNotReadAndTheRowStillGoes) {
    conexao->startTransaction(kDescritor);
    const auto tag = conexao->units().begin(banco::UnitKind::Atomic);
    // The long note is in the image after this update and in the image before the delete, so both
    // changes must list OBS in semValor. The value before the update is short and is still given.
    q->execute("update C set OBS = ? where ID = ?", {std::string(6000, 'x'), std::int64_t{1}});
    q->execute("delete from C where ID = ?", {std::int64_t{1}});
    conexao->units().end(true);
    conexao->commit();
    const auto& mudancas = conexao->units().outcome(tag)->mudancas;
    ASSERT_EQ(mudancas.size(), 2u);
    EXPECT_EQ(texto(mudancas[0].antes[1].valor), "observação");
    EXPECT_EQ(mudancas[0].semValor, std::vector<std::string>{"OBS"});
    EXPECT_EQ(mudancas[1].semValor, std::vector<std::string>{"OBS"});
    EXPECT_EQ(coluna("select count(*) V from C where ID = 1"), std::vector<std::string>{"0"});
}

// An image longer than what a block adds its images to first (a note of 3,000 bytes) comes back
// whole, between the images before and after it.
TEST_P(Captura, AnImageLongerThanTheShortTextComesBackWholeInItsPlace) {
    // The last character takes two bytes in UTF-8, so a cut at the end or within it would show in
    // the comparison.
    const std::string nota = std::string(2999, 'x') + "é";
    // Written before the unit begins, so this change is not among the three counted below.
    q->execute("update C set OBS = ? where ID = ?", {nota, std::int64_t{2}});
    conexao->startTransaction(kDescritor);
    const auto tag = conexao->units().begin(banco::UnitKind::Atomic);
    q->execute("update C set TXT = ? where ID = ?", {std::string("antes"), std::int64_t{1}});
    q->execute("delete from C where ID = ?", {std::int64_t{2}});
    q->execute("update C set TXT = ? where ID = ?", {std::string("depois"), std::int64_t{3}});
    conexao->units().end(true);
    conexao->commit();
    const auto& mudancas = conexao->units().outcome(tag)->mudancas;
    ASSERT_EQ(mudancas.size(), 3u);
    EXPECT_EQ(imagem(mudancas[0].depois), "ID=1;TXT=antes;");
    EXPECT_EQ(imagem(mudancas[1].antes), "ID=2;TXT=dois;N=~;D=~;OBS=" + nota + ";");
    EXPECT_TRUE(mudancas[1].semValor.empty());
    EXPECT_EQ(imagem(mudancas[2].depois), "ID=3;TXT=depois;");
}

// Emptying a table (as a step before the rows does) brings back every row whole, however many.
TEST_P(Captura, EmptyingATableBringsBackEveryRowWhole) {
    // IDs 10 to 2009 are 2,000 rows, which with the three starting rows make the 2,003 expected.
    for (int id = 10; id < 2010; ++id)
        q->execute("insert into C (ID, TXT, N) values (?, ?, ?)",
                   {std::int64_t{id}, std::string("linha"), std::int64_t{id}});
    conexao->startTransaction(kDescritor);
    const auto tag = conexao->units().begin(banco::UnitKind::Atomic);
    q->execute("delete from C", {});
    conexao->units().end(true);
    conexao->commit();
    const auto& mudancas = conexao->units().outcome(tag)->mudancas;
    ASSERT_EQ(mudancas.size(), 2003u);
    std::int64_t soma = 0;
    for (const auto& mudanca : mudancas) {
        EXPECT_EQ(mudanca.operacao, Operacao::Exclusao);
        ASSERT_EQ(mudanca.antes.size(), 5u);
        // The key comes first in the image. Summing it checks the rows without relying on their
        // order, and std::get throws if the key is not an integer.
        soma += std::get<std::int64_t>(mudanca.antes[0].valor);
    }
    // The IDs 10 to 2009 form 1,000 pairs of 2,019, so the total is 2,019,000 + 6 = 2,019,006. A
    // row lost and another told twice would keep the count but change this sum.
    EXPECT_EQ(soma, 1 + 2 + 3 + (10 + 2009) * 1000);
    EXPECT_EQ(coluna("select count(*) V from C"), std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(Onde, Captura, ::testing::Values(Onde::Embarcado, Onde::Servidor),
                         [](const auto& info) {
                             // The returned text becomes the end of each test's name, where only
                             // letters, digits and underscores may stand.
                             return info.param == Onde::Embarcado ? "Embarcado" : "Servidor";
                         });

}  // namespace
