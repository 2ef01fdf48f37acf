// The production-scale database of the benchmark, generated from the schema: one transaction,
// prepared inserts (the access layer sends them in batches), cached between runs.

#include "Base.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "banco/Schema.h"
#include "funcoes/UnitFuncoes.h"
#include "principal/Catalogo.h"

namespace bench {

namespace {

// One column as the system tables describe it. geraBase picks a value from tipo and escala
// together, because a decimal column is stored under an integer type with a negative scale.
struct Coluna {
    std::string nome;
    int tipo = 0;  // RDB$FIELD_TYPE
    // Characters for a text column: the query takes the character length first and falls back to
    // the field length.
    int tamanho = 0;
    int escala = 0;
    // True when either the column itself or the domain it is based on is declared NOT NULL.
    bool obrigatoria = false;
};

// Tables and columns of the merge's reference list, read from its own statements
// ("update TABLE set COLUMN = ? ...").
std::map<std::string, std::set<std::string>> referenciasDaUnificacao() {
    std::map<std::string, std::set<std::string>> referencias;
    const auto* rotina = principal::encontraRotina("UnificaCadastroDuplicados");
    // Without the list there is no telling which tables to fill, so a missing routine stops the
    // generation instead of giving a smaller base.
    if (!rotina || !rotina->instrucoes) throw std::runtime_error("a unificação não está no catálogo");
    for (const auto& texto : rotina->instrucoes()) {
        // The names are later compared with those in the system tables, which hold unquoted names
        // in upper case.
        const std::string maiusculo = funcoes::UpperCaseAscii(texto);
        if (maiusculo.rfind("UPDATE ", 0) != 0) continue;
        // In "UPDATE T SET C = ?" the table starts at 7 and fimTabela is 8; " SET " is found at 8,
        // so the column starts at 13 and fimColuna is 14. Only the first column assigned is taken.
        const auto fimTabela = maiusculo.find(' ', 7);
        const auto set = maiusculo.find(" SET ", fimTabela);
        const auto fimColuna = maiusculo.find(' ', set + 5);
        // A table named by several statements gathers all their columns in one entry, and the set
        // drops repeats.
        referencias[maiusculo.substr(7, fimTabela - 7)].insert(
            maiusculo.substr(set + 5, fimColuna - set - 5));
    }
    return referencias;
}

std::vector<Coluna> colunasDe(banco::Conexao& conexao, const std::string& tabela) {
    banco::Query q(conexao);
    // Type, length and scale come from the column's domain, hence the join. The names are trimmed
    // because system names can come padded with blanks. A table that does not exist gives an empty
    // result, which geraBase refuses.
    q.open(
        "select trim(RF.RDB$FIELD_NAME) NOME, F.RDB$FIELD_TYPE TIPO, coalesce(F.RDB$CHARACTER_LENGTH, "
        "F.RDB$FIELD_LENGTH) TAMANHO, coalesce(F.RDB$FIELD_SCALE, 0) ESCALA, coalesce(RF.RDB$NULL_FLAG, 0) + "
        "coalesce(F.RDB$NULL_FLAG, 0) OBRIGATORIA from RDB$RELATION_FIELDS RF join RDB$FIELDS F on "
        "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE where RF.RDB$RELATION_NAME = ? order by "
        "RF.RDB$FIELD_POSITION",
        {tabela});
    std::vector<Coluna> colunas;
    for (; !q.eof(); q.next()) {
        colunas.push_back({q.asString("NOME"), static_cast<int>(q.asInteger("TIPO")),
                           static_cast<int>(q.asInteger("TAMANHO")), static_cast<int>(q.asInteger("ESCALA")),
                           q.asInteger("OBRIGATORIA") > 0});
    }
    return colunas;
}

std::set<std::string> chavePrimaria(banco::Conexao& conexao, const std::string& tabela) {
    banco::Query q(conexao);
    // A table without a primary key gives an empty set; geraBase then numbers no column as a key
    // and does not take the table for a company table.
    q.open(
        "select trim(S.RDB$FIELD_NAME) NOME from RDB$RELATION_CONSTRAINTS C join RDB$INDEX_SEGMENTS S on "
        "S.RDB$INDEX_NAME = C.RDB$INDEX_NAME where C.RDB$RELATION_NAME = ? and C.RDB$CONSTRAINT_TYPE = "
        "'PRIMARY KEY'",
        {tabela});
    std::set<std::string> nomes;
    for (; !q.eof(); q.next()) nomes.insert(q.asString("NOME"));
    return nomes;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool comeca(const std::string& texto, const char* prefixo) { return texto.rfind(prefixo, 0) == 0; }

// A deterministic sequence, so that every generated base is the same.
struct Sorteio {
    // The start value must not be zero: shifts and exclusive-ors of zero give zero again, and
    // every draw would be the same.
    std::uint64_t estado = 88172645463325252ull;
    std::uint64_t proximo() {
        estado ^= estado << 13;
        estado ^= estado >> 7;
        estado ^= estado << 17;
        return estado;
    }
};

}  // namespace

std::string codigoContribuinte(int numero) { return fmt::format("{:09d}", numero); }
std::string codigoImovel(int numero) { return fmt::format("{:09d}", numero); }

Dimensoes Dimensoes::para(double escala) {
    Dimensoes d;
    // Small scales stop at a minimum: 0.1 gives 20000 taxpayers, but 0.01 would give 2000 and is
    // raised to 9000. The merge's workbook in main.cpp names codes up to 8808, so they exist at
    // any scale.
    d.contribuintes = std::max(9000, static_cast<int>(200000 * escala));
    d.linhasPorReferencia = std::max(200, static_cast<int>(10000 * escala));
    d.imoveis = std::max(2000, static_cast<int>(100000 * escala));
    return d;
}

std::uint64_t geraBase(const std::filesystem::path& caminho, const Dimensoes& d) {
    banco::createDatabase(caminho, /*forcedWrites=*/false);
    banco::ConnectionSettings settings;
    settings.database = caminho.string();
    banco::Conexao conexao(settings);
    banco::Query q(conexao);
    conexao.startTransaction({1, 0, banco::Isolamento::ReadCommitted, 0});
    std::uint64_t linhas = 0;
    Sorteio sorteio;

    for (int i = 1; i <= d.contribuintes; ++i) {
        // The codes run from 1 to d.contribuintes without gaps, so any code drawn below belongs to
        // a row written here.
        q.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, ?, ?)",
                  {codigoContribuinte(i), fmt::format("CONTRIBUINTE {}", i)});
        ++linhas;
    }

    // Every table of the merge's list, plus the property and debt tables of the other routines.
    auto referencias = referenciasDaUnificacao();
    // Keyed by table name, so a table is filled once, and in name order, which keeps the draws of
    // sorteio the same from one generation to the next.
    std::map<std::string, int> quantidades;
    for (const auto& [tabela, colunas] : referencias) quantidades[tabela] = d.linhasPorReferencia;
    // These are assignments: a table that is also in the merge's list takes the count given here
    // instead of linhasPorReferencia.
    quantidades["IP_CAD_IPTU"] = d.imoveis;
    quantidades["IP_REL_AREAS"] = d.imoveis * 2;  // characteristics of the areas
    quantidades["FI_DIVIDA"] = d.imoveis;
    quantidades["FI_PARCELA"] = d.imoveis * 3;
    quantidades["FI_DVAT_PROCESSO"] = d.imoveis / 4;

    for (const auto& [tabela, quantidade] : quantidades) {
        const auto colunas = colunasDe(conexao, tabela);
        if (colunas.empty()) throw std::runtime_error("tabela sem colunas: " + tabela);
        const auto chave = chavePrimaria(conexao, tabela);
        // For a table outside the merge's list the lookup adds an empty set, so none of its
        // columns is treated as a taxpayer reference.
        const auto& deContribuinte = referencias[tabela];
        // A table keyed by the company alone (the companies) has one row.
        const bool soEmpresa =
            !chave.empty() && std::all_of(chave.begin(), chave.end(),
                                          [](const std::string& c) { return comeca(c, "COD_EMP"); });
        std::string nomes, marcadores;
        for (const auto& c : colunas) {
            // Names and markers grow in the same loop, so the marker at position k belongs to
            // colunas[k] and to valores[k].
            nomes += (nomes.empty() ? "" : ", ") + c.nome;
            marcadores += marcadores.empty() ? "?" : ", ?";
        }
        const std::string insercao = "insert into " + tabela + " (" + nomes + ") values (" + marcadores + ")";
        // Reused from row to row. Nothing stale remains, because the chain below ends in an else
        // and so assigns each column anew.
        std::vector<banco::Param> valores(colunas.size());
        for (int i = 0; i < (soEmpresa ? 1 : quantidade); ++i) {
            for (std::size_t k = 0; k < colunas.size(); ++k) {
                const auto& c = colunas[k];
                const bool texto = c.tipo == 14 || c.tipo == 37;  // CHAR, VARCHAR
                const bool inteiro = (c.tipo == 7 || c.tipo == 8 || c.tipo == 16) && c.escala == 0;
                const bool numerico = (c.tipo == 7 || c.tipo == 8 || c.tipo == 16) && c.escala < 0;
                auto& valor = valores[k];
                // The first match wins, so the order matters: a taxpayer column that is also part
                // of the key receives a drawn taxpayer code, not a row number.
                if (comeca(c.nome, "COD_EMP")) {
                    valor = std::int64_t{1};
                } else if (deContribuinte.count(c.nome)) {
                    // The remainder is 0 to d.contribuintes - 1, so adding 1 stays within the
                    // codes inserted above.
                    valor = codigoContribuinte(1 + static_cast<int>(sorteio.proximo() % d.contribuintes));
                } else if (chave.count(c.nome)) {
                    if (texto) {
                        // Padded to the column's length, at most nine: the first row gives "00001"
                        // in a column of five characters and "000000001" in one of twenty.
                        valor = fmt::format("{:0{}d}", i + 1, std::min(9, c.tamanho));
                    } else {
                        valor = std::int64_t{i + 1};
                    }
                } else if (comeca(c.nome, "COD_IPT_") && texto) {
                    // After the last property the count starts over, so a table with twice as many
                    // rows as properties names each one twice.
                    valor = codigoImovel(1 + i % d.imoveis);
                } else if (comeca(c.nome, "TP_ARE") && texto) {
                    valor = std::string(i % 2 ? "T" : "E");
                } else if (comeca(c.nome, "COD_ARE_") && inteiro) {
                    // Stays within the areas inserted further down: they average two for each
                    // property, one of land and p % 3 built, so there are at least 2 * d.imoveis
                    // of them.
                    valor = std::int64_t{1 + i % (2 * d.imoveis)};
                } else if (comeca(c.nome, "COD_DIV_") && inteiro) {
                    // Rows 0, 1 and 2 get code 1, rows 3, 4 and 5 get code 2, which fits three
                    // FI_PARCELA rows for one FI_DIVIDA row.
                    valor = std::int64_t{1 + i / 3};
                } else if (inteiro) {
                    valor = std::int64_t{i % 7};        // COD_MOD_... columns take 5 for some rows
                } else if (numerico || c.tipo == 27) {  // NUMERIC, DOUBLE
                    // Steps of 1.50, from 0 to 1498.50, repeating after 1000 rows.
                    valor = funcoes::Amount::fromTenThousandths((i % 1000) * 15000);
                } else if (texto && c.tamanho == 1) {
                    valor = std::string(i % 3 ? "N" : "S");
                } else if (c.obrigatoria && texto) {
                    // From here on only mandatory columns get a value; optional text, dates and
                    // the like fall through to Null.
                    valor = std::string("X");
                } else if (c.obrigatoria && c.tipo == 12) {
                    // The day stops at 28 so that it exists in every month: row 30 gives month 7,
                    // day 3.
                    valor = banco::Date{2020, 1 + i % 12, 1 + i % 28};
                } else if (c.obrigatoria && c.tipo == 35) {
                    valor = banco::Timestamp{{2020, 1 + i % 12, 1 + i % 28}, 0, 0, 0};
                } else {
                    valor = banco::Null{};
                }
            }
            q.execute(insercao, valores);
            ++linhas;
        }
    }

    // Areas: a land area for every property and 0, 1 or 2 built areas (p % 3), so that the
    // re-registration meets its three cases.
    std::int64_t area = 0;
    for (int p = 1; p <= d.imoveis; ++p) {
        // The bound is inclusive, so k = 0, the land area, is written for each property: p = 3
        // gets it alone, p = 1 one built area more, p = 2 two more.
        for (int k = 0; k <= p % 3; ++k) {
            q.execute(
                "insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE, "
                "MEDIDA_ARE, "
                "AUTAREAE_ARE, ARETER_ARE) values (?, 1, ?, ?, '00001', ?, ?, ?)",
                {++area, std::string(k == 0 ? "T" : "E"), codigoImovel(p),
                 funcoes::Amount::fromTenThousandths(800000 + p),
                 funcoes::Amount::fromTenThousandths(800000 + p),
                 funcoes::Amount::fromTenThousandths(3600000)});
            ++linhas;
        }
    }
    // The judicial processes: each has a CNJ number ("CNJ-<code>"), a forum number and year and a
    // situation; situation 3 is an extinct one.
    q.execute(
        "update FI_DVAT_PROCESSO set NPROCESSOCNJ_FDT = 'CNJ-' || COD_PRO_FDT, NRO_PRO_FORUM_FDT = 'F' || "
        "COD_PRO_FDT, ANO_PRO_FORUM_FDT = 2020, COD_SITU_FDT = 1",
        {});
    // These are the two situation codes that the Bravela workbook in main.cpp writes in its column
    // H.
    for (const auto& [codigo, descricao, acao] :
         {std::tuple{1, "EM ANDAMENTO", ""}, std::tuple{3, "EXTINTO", "EXTINTO"}}) {
        q.execute(
            "insert into FI_DVAT_SITUACAO (COD_EMP_FDS, COD_FDS, DESCR_FDS, ACAO_FDS) values (1, ?, ?, ?)",
            {std::int64_t{codigo}, std::string(descricao), std::string(acao)});
        ++linhas;
    }
    // Generators past the keys written here.
    banco::Query gerador(conexao);
    // gen_id advances the generator by the value given, and the single row of RDB$DATABASE makes
    // that happen once. By now area equals the last key written to IP_CAD_AREAS.
    gerador.open("select gen_id(GEN_AREAS, cast(? as bigint)) N from RDB$DATABASE", {area});
    gerador.open("select gen_id(GEN_IP_REL_AREAS, cast(? as bigint)) N from RDB$DATABASE",
                 {std::int64_t{d.imoveis} * 2});
    gerador.close();
    conexao.commit();

    // Index statistics, as a production database restored from a backup has them (a new index
    // has none, and the engine then guesses how selective each one is).
    conexao.startTransaction({1, 0, banco::Isolamento::ReadCommitted, 0});
    // The names are gathered whole and the cursor closed before the first SET STATISTICS runs.
    std::vector<std::string> indices;
    banco::Query catalogo(conexao);
    catalogo.open("select trim(RDB$INDEX_NAME) NOME from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
                  {});
    for (; !catalogo.eof(); catalogo.next()) indices.push_back(catalogo.asString("NOME"));
    catalogo.close();
    // An index name is no value to bind: it comes from the catalogue just read.
    for (const auto& indice : indices) q.execute("SET STATISTICS INDEX \"" + indice + "\"", {});
    conexao.commit();
    // The caller next runs gfix on the file and renames it, so the connection is given up here.
    conexao.disconnect();
    return linhas;
}

}  // namespace bench
