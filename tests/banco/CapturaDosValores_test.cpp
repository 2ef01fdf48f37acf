// An insert or an update whose own values give the row it writes is not read back: its image is
// made from those values. It must be exactly the image read back with RETURNING (the report shows
// it, and the undo compares it with the row as it is then), for the routines' own statements, on
// their own and many in one block, on the embedded engine and through a server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "banco/Attachment.h"
#include "banco/Captura.h"
#include "banco/Conexao.h"
#include "banco/Query.h"
#include "principal/Historico.h"
#include "support/TempDir.h"
#include "support/database/TestDatabase.h"

namespace {

using banco::Mudanca;
using banco::Param;
using funcoes::Amount;
using funcoes::ExactDecimal;

const banco::TTransactionDesc kDescritor{1, 0, banco::Isolamento::ReadCommitted, 0};

enum class Onde { Embarcado, Servidor };
enum class Como { Sozinhas, NumBloco };

// A write as a routine issues it (`sorteio`: the select that draws its first value).
struct Escrita {
    std::string sql;
    std::vector<Param> valores;
    std::string sorteio = {};
};

std::string texto(const Param& valor) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, banco::Null>) {
                return "~";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return "'" + v + "'";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, banco::Date>) {
                return std::to_string(v.day) + "." + std::to_string(v.month) + "." + std::to_string(v.year);
            } else if constexpr (std::is_same_v<T, banco::Timestamp>) {
                return std::to_string(v.date.day) + "." + std::to_string(v.date.month) + "." +
                       std::to_string(v.date.year) + " " + std::to_string(v.hour) + ":" +
                       std::to_string(v.minute) + ":" + std::to_string(v.second);
            } else if constexpr (std::is_same_v<T, ExactDecimal>) {
                return "d" + v.toString() + "/" + std::to_string(v.decimals);
            } else {
                return "a" + v.toString('.');
            }
        },
        valor);
}

// Everything a change says, as one text: its kind of value too ("d80.000000/6" is a decimal).
std::string tudo(const Mudanca& mudanca) {
    std::string out = mudanca.tabela + " " + std::to_string(static_cast<int>(mudanca.operacao)) + " [";
    for (const auto& coluna : mudanca.chave) out += coluna + ",";
    out += "] antes:";
    for (const auto& [coluna, valor] : mudanca.antes) out += coluna + "=" + texto(valor) + ";";
    out += " depois:";
    for (const auto& [coluna, valor] : mudanca.depois) out += coluna + "=" + texto(valor) + ";";
    out += " sem valor:";
    for (const auto& coluna : mudanca.semValor) out += coluna + ",";
    return out;
}

// The routines' statements (the same texts), with values as they bind them.
const std::string kInsereCnae =
    "insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, ?, ?, 'N')";
const std::string kInsereVinculo =
    "insert into LI_CNAE_ATIVDESDO (COD_EMP_CAT, COD_CNA_CAT, COD_ATV_CAT, COD_ATD_CAT) values (1, ?, ?, ?)";
const std::string kIncluiArea =
    "insert into IP_CAD_AREAS (COD_EMP_ARE, COD_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE, TP_ZNA_ARE, "
    "DESCRI_ARE, DTA_CONSTRU_ARE, MEDIDA_ARE, AUTAREAE_ARE, NAUTAREAE_ARE, LOGIN_INC_ARE, DTA_INC_ARE) "
    "values (1, gen_id(GEN_AREAS, 1), 'E', ?, ?, '01 - Edificado', ?, ?, ?, ?, 0, ?, ?)";
const std::string kIncluiCaracteristica =
    "insert into IP_REL_AREAS (COD_EMP_REL, COD_REL, COD_ARE_REL, TP_ARE_REL, COD_CRT_REL, COD_DCR_REL, "
    "QTD_REL, LOGIN_INC_REL) values (1, gen_id(GEN_IP_REL_AREAS, 1), gen_id(GEN_AREAS, 0), 'E', ?, ?, ?, ?)";
const std::string kAtualizaArea =
    "update IP_CAD_AREAS set MEDIDA_ARE = ?, AUTAREAE_ARE = ?, LOGIN_ALT_ARE = ? where COD_EMP_ARE = 1 "
    "and TP_ARE = 'E' and COD_IPT_ARE = ?";
const std::string kSomaNaArea =
    "update IP_CAD_AREAS set MEDIDA_ARE = MEDIDA_ARE + ?, AUTAREAE_ARE = AUTAREAE_ARE + ?, "
    "LOGIN_ALT_ARE = ? where COD_EMP_ARE = 1 and TP_ARE = 'E' and COD_IPT_ARE = ?";
const std::string kAtualizaTotal =
    "update IP_CAD_IPTU set TOTAREAS_EDIF_IPT = ?, LOGIN_ALT_IPT = ? where COD_EMP_IPT = 1 and COD_IPT = ?";
const std::string kInsereIndice =
    "insert into GR_INDICEDESDO (COD_IND_IDO, COD_EMP_IDO, VRINDICE_IDO, DATA_IDO) values (?, ?, ?, ?)";
const std::string kInsereContato =
    "insert into CADCONTATOS (NLANCA, CODCLI, NOME, TIPOCONTATO, EMAIL, FONE, FONE1, FONE2) values (?, ?, ?, "
    "?, ?, ?, ?, ?)";
const std::string kRepontaDivida =
    "update FI_DIVIDA set COD_CNT_DIV = ? where COD_EMP_DIV = 1 and COD_CNT_DIV = ?";
// A table whose BEFORE trigger changes what an insert gives.
const std::string kInsereComGatilho = "insert into COM_GATILHO (ID, NOME, N) values (?, ?, ?)";
// CHAR columns, which the engine fills with blanks, given by a value and by a constant; a constant
// outside ASCII is read back.
const std::string kInsereFormas = "insert into FORMAS (ID, C, V, D) values (?, ?, 'x ', 'ç')";
const std::string kInsereFormasConstante = "insert into FORMAS (ID, C, V) values (?, 'c''', ?)";

std::vector<Escrita> escritas() {
    const std::string historico(principal::kIncluiHistorico), chave(principal::kChaveDoHistorico);
    return {
        {kInsereCnae, {std::string("0111-3/01"), std::string("Cultivo de açaí — “orgânico”")}},
        {kInsereCnae, {std::string("0111-3/02"), banco::Null{}}},
        {kInsereVinculo, {std::string("0111-3/01"), std::string("1401"), std::string("1401001")}},
        {historico,
         {std::int64_t{1}, std::string("000000201"), std::string("MEDIDA_ARE"), std::string("80,5"),
          std::string("70"), std::string("RECADASTRA"), banco::Timestamp{{2024, 2, 29}, 23, 59, 58},
          std::string("Campo Alterado = MEDIDA_ARE\rValor Antigo = 80,5")},
         chave},
        // A note longer than an image holds: not read, told so, both ways.
        {historico,
         {std::int64_t{1}, std::string("000000202"), std::string("X"), banco::Null{}, banco::Null{},
          std::string("RECADASTRA"), banco::Timestamp{{2024, 1, 1}, 0, 0, 0}, std::string(4001, 'n')},
         chave},
        {kIncluiArea,
         {std::string("000000201"), std::string("0001"), std::string("Área medida"), banco::Date{2001, 1, 31},
          Amount::parse("70,25"), ExactDecimal::parse("70.250001"), std::string("RECADASTRA"),
          banco::Date{2024, 5, 6}}},
        {kIncluiCaracteristica,
         {std::string("0015"), std::string("0001"), std::int64_t{3}, std::string("RECADASTRA")}},
        {kAtualizaArea,
         {Amount::parse("-1,5"), ExactDecimal::parse("2"), std::string("RECADASTRA"),
          std::string("000000201")}},
        // A value computed by the database: read back.
        {kSomaNaArea,
         {Amount::parse("1"), Amount::parse("1"), std::string("1ECADASTRA"), std::string("000000201")}},
        {kAtualizaTotal, {Amount::parse("190"), std::string("RECADASTRA"), std::string("000000201")}},
        // Values the column converts (a text for an integer, more decimals than it keeps): read back.
        {kAtualizaTotal,
         {ExactDecimal::parse("1.12345678"), std::string("RECADASTRA"), std::string("000000202")}},
        {kInsereIndice,
         {std::int64_t{7}, std::string("1"), Amount::parse("1,0523"), banco::Date{2019, 12, 1}}},
        {kInsereIndice, {std::int64_t{8}, std::int64_t{1}, std::int64_t{2}, banco::Date{2019, 12, 1}}},
        {kInsereContato,
         {std::int64_t{1}, banco::Null{}, std::string("José  "), std::string(""), std::string("j@x.br"),
          banco::Null{}, std::string(" 1"), std::string("2 ")}},
        {kRepontaDivida, {std::string("000000456"), std::string("000000123")}},
        {kInsereComGatilho, {std::int64_t{1}, std::string("minúsculas"), std::int64_t{5}}},
        {kInsereFormas, {std::int64_t{1}, std::string("ãb")}},
        {kInsereFormasConstante, {std::int64_t{2}, std::string(" v")}},
        // Longer than its column by blanks, which the engine cuts: read back.
        {kInsereFormas, {std::int64_t{3}, std::string("ção    ")}},
    };
}

class CapturaDosValores : public ::testing::TestWithParam<std::tuple<Onde, Como>> {
  protected:
    CapturaDosValores() {
        testsupport::execute(
            db, "create table COM_GATILHO (ID integer not null primary key, NOME varchar(20), N integer)");
        testsupport::execute(db,
                             "create table FORMAS (ID integer not null primary key, C char(5), V varchar(5), "
                             "D char(3))");
        testsupport::execute(db,
                             "create trigger COM_GATILHO_BI for COM_GATILHO before insert as begin "
                             "NEW.NOME = upper(NEW.NOME); NEW.N = NEW.N * 2; end");
        testsupport::execute(db,
                             "insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, TOTAREAS_EDIF_IPT) values (1, "
                             "'000000201', 80)");
        testsupport::execute(db,
                             "insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, TOTAREAS_EDIF_IPT) values (1, "
                             "'000000202', null)");
        testsupport::execute(
            db, "insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_CNT_DIV) values (1, 1, '000000123')");
        testsupport::execute(
            db, "insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_CNT_DIV) values (1, 2, '000000123')");
    }
    void SetUp() override {
        if (std::get<0>(GetParam()) == Onde::Servidor &&
            (!std::getenv("CONVERSOR_TEST_SERVER") || !*std::getenv("CONVERSOR_TEST_SERVER")))
            GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
    }
    void TearDown() override { banco::detail::sempreLendoDeVolta(false); }

    // The database's copy for one run, and its settings.
    banco::ConnectionSettings copia(const std::string& nome) {
        const auto caminho = dir / (nome + ".fdb");
        std::filesystem::copy_file(db.path(), caminho);
        banco::ConnectionSettings settings;
        settings.database = std::get<0>(GetParam()) == Onde::Servidor
                                ? std::string(std::getenv("CONVERSOR_TEST_SERVER")) + ":" + caminho.string()
                                : caminho.string();
        return settings;
    }

    // Each write's changes, on a copy of its own: one transaction for each write, or one for all.
    std::vector<std::vector<std::string>> escreve(const std::string& nome, bool lendoDeVolta) {
        banco::detail::sempreLendoDeVolta(lendoDeVolta);
        banco::Conexao conexao(copia(nome));
        banco::Query q(conexao);
        auto& unidades = conexao.units();
        const bool sozinhas = std::get<1>(GetParam()) == Como::Sozinhas;
        std::vector<std::uint64_t> tags;
        if (!sozinhas) conexao.startTransaction(kDescritor);
        for (const auto& escrita : escritas()) {
            if (sozinhas) conexao.startTransaction(kDescritor);
            tags.push_back(unidades.begin(banco::UnitKind::Atomic));
            if (escrita.sorteio.empty()) {
                q.execute(escrita.sql, escrita.valores);
            } else {
                q.executeWithDrawnKey(escrita.sorteio, escrita.sql, escrita.valores);
            }
            unidades.end(true);
            if (sozinhas) conexao.commit();
        }
        if (!sozinhas) conexao.commit();
        std::vector<std::vector<std::string>> mudancas;
        for (const auto tag : tags) {
            mudancas.emplace_back();
            for (const auto& mudanca : unidades.outcome(tag)->mudancas)
                mudancas.back().push_back(tudo(mudanca));
        }
        if (!lendoDeVolta) {
            // The statements that take their images from their values do so.
            for (const std::string& sql : {kInsereCnae, std::string(principal::kIncluiHistorico), kIncluiArea,
                                           kAtualizaArea, kAtualizaTotal, kRepontaDivida})
                EXPECT_FALSE(conexao.attachment().prepare(sql).captura->origens.empty()) << sql;
            EXPECT_TRUE(conexao.attachment().prepare(kInsereCnae).captura->semBloco());
            EXPECT_TRUE(conexao.attachment().prepare(kSomaNaArea).captura->origens.empty());
            EXPECT_TRUE(conexao.attachment().prepare(kInsereComGatilho).captura->origens.empty());
        }
        return mudancas;
    }

    testsupport::TestDatabase db;
    testsupport::TempDir dir;
};

TEST_P(CapturaDosValores, TheImageFromTheValuesIsTheImageReadBack) {
    const auto lidas = escreve("lidas", true);
    const auto dosValores = escreve("dos-valores", false);
    const auto todas = escritas();
    ASSERT_EQ(lidas.size(), todas.size());
    ASSERT_EQ(dosValores.size(), todas.size());
    for (std::size_t i = 0; i < todas.size(); ++i) {
        SCOPED_TRACE(todas[i].sql);
        EXPECT_FALSE(lidas[i].empty());
        EXPECT_EQ(dosValores[i], lidas[i]);
    }
    // What the database holds is what the images say: a CHAR filled with blanks, a decimal with
    // all its places, what the trigger stored.
    EXPECT_NE(lidas[0][0].find("DESCRICAO_CNA='Cultivo de açaí — “orgânico”';TITULO_CNA='N';"),
              std::string::npos)
        << lidas[0][0];
    EXPECT_NE(lidas[4][0].find("sem valor:OBS_IHA,"), std::string::npos) << lidas[4][0];
    EXPECT_NE(lidas[5][0].find("MEDIDA_ARE=d70.250000/6;AUTAREAE_ARE=d70.250001/6;"), std::string::npos)
        << lidas[5][0];
    EXPECT_NE(lidas[10][0].find("TOTAREAS_EDIF_IPT=d1.123457/6;"), std::string::npos) << lidas[10][0];
    EXPECT_NE(lidas[15][0].find("NOME='MINÚSCULAS';N=10;"), std::string::npos) << lidas[15][0];
    EXPECT_EQ(lidas[14].size(), 2u);  // both debts of the taxpayer
    EXPECT_NE(lidas[16][0].find("C='ãb   ';V='x ';D='ç  ';"), std::string::npos) << lidas[16][0];
    EXPECT_NE(lidas[18][0].find("C='ção  ';"), std::string::npos) << lidas[18][0];
    EXPECT_NE(lidas[17][0].find("C='c'   ';V=' v';"), std::string::npos) << lidas[17][0];
}

INSTANTIATE_TEST_SUITE_P(Onde, CapturaDosValores,
                         ::testing::Combine(::testing::Values(Onde::Embarcado, Onde::Servidor),
                                            ::testing::Values(Como::Sozinhas, Como::NumBloco)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Onde::Embarcado ? "Embarcado"
                                                                                           : "Servidor") +
                                    (std::get<1>(info.param) == Como::Sozinhas ? "Sozinhas" : "NumBloco");
                         });

}  // namespace
