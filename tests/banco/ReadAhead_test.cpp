// Lookups read ahead of the rows: the answers for many keys of every lookup come in one request,
// a select with a held key is served without one, and a write drops the answers it may change. A
// key drawn from a generator waits in the batch with the row that takes it.

#include <gtest/gtest.h>

#include "banco/Conexao.h"
#include "banco/DatabaseError.h"
#include "banco/Query.h"
#include "banco/ReadAhead.h"
#include "banco/SqlText.h"
#include "support/database/TestDatabase.h"

namespace {

using banco::Conexao;
using banco::Query;
using testsupport::TestDatabase;

const banco::TTransactionDesc kDescritor{1, 0, banco::Isolamento::ReadCommitted, 0};
const std::string kResumo = "select count(*) QTD, max(N) MAIOR from T where GRUPO = ?";
const std::string kDoGrupo = "select ID, NOME from T where GRUPO = ? order by ID";
const std::string kMudaDoGrupo = "update T set N = ? where GRUPO = ?";
const std::string kMudaUm = "update T set N = ? where ID = ?";

class ReadAheadAnswers : public ::testing::Test {
  protected:
    ReadAheadAnswers() : conexao(db.settings()), q(conexao) {
        testsupport::execute(db,
                             "create table T (ID integer not null primary key, GRUPO integer, N integer, "
                             "NOME char(8))");
        // Group g holds the rows g*10 + 1 .. g*10 + (g % 3), with N = row.
        conexao.startTransaction(kDescritor);
        for (int grupo = 1; grupo <= 300; ++grupo)
            for (int i = 1; i <= grupo % 3; ++i)
                q.execute("insert into T (ID, GRUPO, N, NOME) values (?, ?, ?, ?)",
                          {std::int64_t{grupo * 10 + i}, std::int64_t{grupo}, std::int64_t{grupo * 10 + i},
                           "g" + std::to_string(grupo)});
        conexao.commit();
    }

    // What a select answers on a connection that reads nothing ahead.
    std::string direto(const std::string& sql, std::int64_t grupo) {
        Conexao outra(db.settings());
        Query r(outra);
        std::string texto;
        for (r.open(sql, {grupo}); !r.eof(); r.next())
            texto += r.asString(sql == kResumo ? "QTD" : "ID") + "/" +
                     r.asString(sql == kResumo ? "MAIOR" : "NOME") + ";";
        return texto;
    }
    std::string servido(const std::string& sql, std::int64_t grupo) {
        std::string texto;
        for (q.open(sql, {grupo}); !q.eof(); q.next())
            texto += q.asString(sql == kResumo ? "QTD" : "ID") + "/" +
                     q.asString(sql == kResumo ? "MAIOR" : "NOME") + ";";
        q.close();
        return texto;
    }

    TestDatabase db;
    Conexao conexao;
    banco::ReadAhead& leitura = conexao.readAhead();
    Query q;
};

TEST_F(ReadAheadAnswers, AnswersForManyKeysComeInFewRequestsAndServeTheRowsSelects) {
    leitura.declare({{kResumo}, {kDoGrupo}});
    for (std::int64_t grupo = 1; grupo <= 300; ++grupo) {
        leitura.want(kResumo, {grupo});
        leitura.want(kDoGrupo, {grupo});
        leitura.want(kDoGrupo, {grupo});  // asked twice, fetched once
    }
    leitura.want(kResumo, {std::int64_t{999}});  // a key with no row
    leitura.want(kDoGrupo, {std::int64_t{999}});
    leitura.fetch();
    EXPECT_EQ(leitura.requests(), 1u);  // the 301 keys of both lookups in one request

    const auto pedidos = leitura.requests();
    const auto instrucoes = conexao.statementCount();
    for (const std::int64_t grupo : {1, 2, 3, 150, 299, 300, 999}) {
        SCOPED_TRACE(grupo);
        EXPECT_EQ(servido(kResumo, grupo), direto(kResumo, grupo));
        EXPECT_EQ(servido(kDoGrupo, grupo), direto(kDoGrupo, grupo));  // every row, in order; or none
    }
    EXPECT_EQ(leitura.served(), 14u);
    EXPECT_EQ(leitura.requests(), pedidos);
    EXPECT_EQ(conexao.statementCount(), instrucoes + 14);  // each still counts as the row's statement
    // A CHAR column keeps its blanks, as read from the database.
    EXPECT_EQ(servido(kDoGrupo, 2), "21/g2      ;22/g2      ;");
}

TEST_F(ReadAheadAnswers, AWriteDropsTheAnswersItMayChangeAndTheirRowsReadTheDatabase) {
    // The update of a group changes that group's answers only; the update of one row may change any.
    leitura.declare({{kResumo}});
    for (std::int64_t grupo = 1; grupo <= 6; ++grupo) leitura.want(kResumo, {grupo});
    leitura.fetch();
    conexao.startTransaction(kDescritor);

    Query escrita(conexao);
    escrita.execute(kMudaDoGrupo, {std::int64_t{500}, std::int64_t{5}});  // waits in the batch
    EXPECT_EQ(conexao.queuedCount(), 1u);
    const auto servidas = leitura.served();
    EXPECT_EQ(servido(kResumo, 5), "2/500;");  // read again: the update went first, and is seen
    EXPECT_EQ(leitura.served(), servidas);
    EXPECT_EQ(servido(kResumo, 4), "1/41;");  // still held
    EXPECT_EQ(leitura.served(), servidas + 1);

    escrita.execute(kMudaUm, {std::int64_t{7}, std::int64_t{41}});  // not by group: every answer goes
    EXPECT_EQ(servido(kResumo, 4), "1/7;");
    EXPECT_EQ(leitura.served(), servidas + 1);
    conexao.commit();

    // An update of a column the lookup does not name keeps every answer.
    leitura.declare({{kResumo}});
    leitura.want(kResumo, {std::int64_t{4}});
    leitura.fetch();
    const auto antes = leitura.served();
    escrita.execute("update T set NOME = ? where ID = ?", {std::string("outro"), std::int64_t{41}});
    EXPECT_EQ(servido(kResumo, 4), "1/7;");
    EXPECT_EQ(leitura.served(), antes + 1);
}

// A key the database cannot take (a text for a numeric column) gets no answer, and its row meets
// the error itself; the other keys of its request are answered.
TEST_F(ReadAheadAnswers, AKeyTheDatabaseRefusesIsLeftToItsRow) {
    leitura.declare({{kResumo}});
    for (const char* grupo : {"1", "x", "2", "3"}) leitura.want(kResumo, {std::string(grupo)});
    leitura.fetch();
    const auto servidas = leitura.served();
    for (const char* grupo : {"1", "2", "3"}) {
        q.open(kResumo, {std::string(grupo)});
        EXPECT_EQ(q.asString("QTD"), std::to_string(std::stoi(grupo) % 3)) << grupo;
    }
    EXPECT_EQ(leitura.served(), servidas + 3);
    EXPECT_THROW(q.open(kResumo, {std::string("x")}), banco::DatabaseError);
    EXPECT_EQ(leitura.served(), servidas + 3);
}

// A key is held by the value its lookup compares, converted to the type of the compared column as
// the database converts it; a value that cannot be compared so is not held.
TEST_F(ReadAheadAnswers, KeysCompareAsTheDatabaseComparesThem) {
    using banco::KeyKind;
    using banco::Param;
    const auto chave = [](const Param& valor, KeyKind tipo) { return banco::keyText({valor}, {tipo}); };
    struct Caso {
        Param a, b;
        KeyKind tipo;
        bool iguais;
    };
    const std::vector<Caso> casos{
        {std::string("000123"), std::string("000123  "), KeyKind::Text, true},
        {std::string("000123"), std::string("00123"), KeyKind::Text, false},
        {std::string("7"), std::int64_t{7}, KeyKind::Text, true},
        {std::string("07"), std::int64_t{7}, KeyKind::Text, false},
        {std::string("2021"), std::string("02021"), KeyKind::Integer, true},
        {std::string(" 2021 "), std::int64_t{2021}, KeyKind::Integer, true},
        {std::string("-5"), std::int64_t{-5}, KeyKind::Integer, true},
        {std::string("2021"), std::string("2022"), KeyKind::Integer, false},
    };
    for (const auto& caso : casos) {
        const auto a = chave(caso.a, caso.tipo), b = chave(caso.b, caso.tipo);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a == *b, caso.iguais) << *a << " / " << *b;
    }
    // Values the database would refuse, round or compare otherwise: not held.
    EXPECT_FALSE(chave(std::string("x"), KeyKind::Integer));
    EXPECT_FALSE(chave(std::string("2021.5"), KeyKind::Integer));
    EXPECT_FALSE(chave(funcoes::Amount::parse("1,5"), KeyKind::Integer));
    EXPECT_FALSE(chave(std::string("2021-01-02"), KeyKind::Other));
    EXPECT_NE(banco::keyText({std::string("a"), std::string("b")}, {KeyKind::Text, KeyKind::Text}),
              banco::keyText({std::string("ab")}, {KeyKind::Text}));
}

// A row reads a key spelled one way; a write of another row names the same key spelled another way
// (the same value to the database): the answer is read again, as row by row.
TEST_F(ReadAheadAnswers, AWriteDropsTheAnswerOfItsKeyHoweverEitherSpellsIt) {
    testsupport::execute(db, "update T set NOME = '3' where ID = 41");
    const std::string porNome = "select count(*) QTD, max(N) MAIOR from T where NOME = ?";
    const std::string mudaPorNome = "update T set N = ? where NOME = ?";
    struct Caso {
        std::string consulta, escrita;
        banco::Param lida, escrito, servida;
        std::string maior, maiorServido;
    };
    const std::vector<Caso> casos{
        // An integer column: the text "05" and the integer 5.
        {kResumo, kMudaDoGrupo, std::string("05"), std::int64_t{5}, std::int64_t{5}, "500", "52"},
        // A text column: the integer 3 and the text "3".
        {porNome, mudaPorNome, std::int64_t{3}, std::string("3"), std::string("3  "), "500", "41"},
    };
    Query escrita(conexao);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.consulta);
        leitura.declare({{caso.consulta}});
        leitura.want(caso.consulta, {caso.lida});
        leitura.fetch();
        conexao.startTransaction(kDescritor);
        escrita.execute(caso.escrita, {std::int64_t{500}, caso.escrito});
        const auto servidas = leitura.served();
        q.open(caso.consulta, {caso.lida});
        EXPECT_EQ(q.asString("MAIOR"), caso.maior);
        q.close();
        EXPECT_EQ(leitura.served(), servidas);
        conexao.rollback();
        // Held again, the answer serves the same key spelled otherwise.
        leitura.want(caso.consulta, {caso.lida});
        leitura.fetch();
        q.open(caso.consulta, {caso.servida});
        EXPECT_EQ(q.asString("MAIOR"), caso.maiorServido);
        q.close();
        EXPECT_EQ(leitura.served(), servidas + 1);
    }
}

// The history's key: drawn from a generator and used by the insert alone, the two wait in the batch
// together and draw the same keys, in the same order, as one after the other.
TEST_F(ReadAheadAnswers, AKeyDrawnForAnInsertWaitsInTheBatchWithIt) {
    testsupport::execute(db, "create generator GEN_T");
    testsupport::execute(db, "create table H (ID integer not null primary key, TXT varchar(5))");
    const std::string chave = "select CAST(gen_id(GEN_T,1) AS INTEGER) CODIGO from RDB$DATABASE";
    const std::string inclui = "insert into H (ID, TXT) values (?, ?)";
    conexao.startTransaction(kDescritor);
    for (const char* texto : {"um", "dois", "tres"})
        q.executeWithDrawnKey(chave, inclui, {std::string(texto)});
    const auto lotes = conexao.batchCount();
    EXPECT_EQ(conexao.queuedCount(), 3u);
    EXPECT_EQ(q.rowsAffected(), 1u);  // sent to count it, in one batch
    EXPECT_EQ(conexao.batchCount(), lotes + 1);
    q.executeWithDrawnKey(chave, inclui, {std::string("longo demais")});
    try {
        conexao.commit();
        FAIL() << "a text too long was stored";
    } catch (const banco::DatabaseError& erro) {
        EXPECT_NE(std::string(erro.what()).find("Instrução: " + chave + "\n" + inclui), std::string::npos)
            << erro.what();
    }
    conexao.rollback();
    conexao.startTransaction(kDescritor);
    q.executeWithDrawnKey(chave, inclui, {std::string("ok")});
    conexao.commit();
    // Outside a transaction the two run one after the other.
    q.executeWithDrawnKey(chave, inclui, {std::string("fim")});
    const auto linhas = testsupport::column(db, "select ID || '=' || TXT V from H order by ID");
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1].substr(linhas[1].find('=')), "=fim");
    EXPECT_EQ(std::stoi(linhas[1]), std::stoi(linhas[0]) + 1);  // consecutive keys
}

// What a write changes of a lookup's answers is read from the two texts: none, the answer of the key
// the write's values make (their indices), or any.
TEST(ReadAheadRules, WhatAWriteChangesOfALookupIsReadFromTheirTexts) {
    using Kind = banco::WriteEffect::Kind;
    struct Caso {
        std::string consulta, escrita;
        Kind efeito;
        std::vector<int> chave;
    };
    const std::string porImovel =
        "select count(*) Q from IP_CAD_AREAS where COD_EMP_ARE = 1 and COD_IPT_ARE = ?";
    const std::string comJuncao =
        "select A.AREA_ARE, I.TOTAL_IPT from IP_CAD_AREAS A join IP_CAD_IPTU I on I.COD_IPT = A.COD_IPT_ARE "
        "where A.COD_IPT_ARE = ? and A.TIPO_ARE = ?";
    const std::vector<Caso> casos{
        // Another table: nothing.
        {porImovel, "update IP_CAD_IPTU set TOTAL_IPT = ? where COD_IPT = ?", Kind::None, {}},
        // An update keyed by the lookup's column, as a lone marker among ANDs.
        {porImovel,
         "update IP_CAD_AREAS set AREA_ARE = ?, LOGIN_ARE = 'X' where COD_EMP_ARE = 1 and COD_IPT_ARE = ?",
         Kind::None,
         {}},  // sets no column the lookup names
        {comJuncao,
         "update IP_CAD_AREAS set AREA_ARE = ? where COD_EMP_ARE = 1 and COD_IPT_ARE = ? and TIPO_ARE = ?",
         Kind::Key,
         {1, 2}},
        {comJuncao,
         "update IP_CAD_AREAS set AREA_ARE = ? where TIPO_ARE = ? and COD_IPT_ARE = ?",
         Kind::Key,
         {2, 1}},
        // An OR, a key the write changes, a key it does not give: any answer.
        {comJuncao,
         "update IP_CAD_AREAS set AREA_ARE = ? where COD_IPT_ARE = ? or TIPO_ARE = ?",
         Kind::Every,
         {}},
        {comJuncao,
         "update IP_CAD_AREAS set TIPO_ARE = ? where COD_IPT_ARE = ? and TIPO_ARE = ?",
         Kind::Every,
         {}},
        {comJuncao, "update IP_CAD_AREAS set AREA_ARE = ? where COD_IPT_ARE = ?", Kind::Every, {}},
        // The lookup's key compares the other table's column: a write to this one changes any answer.
        {"select count(*) Q from IP_CAD_AREAS A join IP_CAD_IPTU I on I.COD_IPT = A.COD_IPT_ARE where "
         "I.COD_IPT = ?",
         "delete from IP_CAD_AREAS where COD_IPT_ARE = ?",
         Kind::Every,
         {}},
        // Inserts and deletes change which rows there are.
        {porImovel,
         "insert into IP_CAD_AREAS (COD_EMP_ARE, COD_ARE, COD_IPT_ARE) values (1, ?, ?)",
         Kind::Key,
         {1}},
        {porImovel,
         "insert into IP_CAD_AREAS (COD_EMP_ARE, COD_ARE, COD_IPT_ARE) values (1, ?, trim(?))",
         Kind::Every,
         {}},
        {porImovel, "insert into IP_CAD_AREAS (COD_EMP_ARE, COD_ARE) values (1, ?)", Kind::Every, {}},
        {porImovel, "delete from IP_CAD_AREAS where COD_IPT_ARE = ? and COD_EMP_ARE = 1", Kind::Key, {0}},
        // A list of tables after FROM is read whole.
        {"select count(*) Q from IP_CAD_IPTU I, IP_CAD_AREAS A where A.COD_IPT_ARE = I.COD_IPT and I.COD_IPT "
         "= ?",
         "delete from IP_CAD_AREAS where COD_IPT_ARE = ?",
         Kind::Every,
         {}},
        // A subquery's table is read too.
        {"select COD_IPT from IP_CAD_IPTU where COD_IPT = ? and exists (select 1 from IP_CAD_AREAS where "
         "COD_IPT_ARE = COD_IPT)",
         "insert into IP_CAD_AREAS (COD_ARE, COD_IPT_ARE) values (?, ?)",
         Kind::Every,
         {}},
        // A name of the outer select, where the written table is read in a subquery: any answer.
        {"select COD_IPT from IP_CAD_IPTU where COD_ZNA = ? and exists (select 1 from IP_CAD_AREAS where "
         "COD_IPT_ARE = COD_IPT)",
         "delete from IP_CAD_AREAS where COD_ZNA = ?",
         Kind::Every,
         {}},
        // Not a write the reader knows.
        {porImovel, "execute procedure P(?)", Kind::Every, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.consulta + " / " + caso.escrita);
        const auto efeito = banco::effectOn(caso.consulta, caso.escrita);
        EXPECT_EQ(efeito.kind, caso.efeito);
        EXPECT_EQ(efeito.key, caso.chave);
    }
    EXPECT_EQ(
        banco::tablesRead("select 1 from A X, B as Y join C on C.K = X.K where X.K = (select max(K) from D)"),
        (std::vector<std::string>{"A", "B", "C", "D"}));
}

}  // namespace
