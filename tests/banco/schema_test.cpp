// Guards the test schema: every table, column and generator that the routines use must exist, with
// a type of the family the routines rely on (texts wide enough for the codes they bind, areas with
// at least five decimals, amounts with at least four, dates and moments where they bind them).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "support/database/TestDatabase.h"

namespace {

enum class Family {
    Integer,    // SMALLINT, INTEGER or BIGINT: compared with numbers or drawn from a generator
    Text,       // CHAR or VARCHAR of at least `size` characters
    Exact,      // NUMERIC or DECIMAL with at least `size` decimals
    Date,       // DATE (or TIMESTAMP): bound and compared as a date
    Timestamp,  // TIMESTAMP: date and time of day
    Note,       // BLOB SUB_TYPE TEXT, or a text of at least `size` characters
    Code,       // a key the routines pass on as read: whole number or text of at least `size`
};

struct Kind {
    Family family;
    int size = 0;
};

constexpr Kind kInt{Family::Integer};
constexpr Kind kFlag{Family::Text, 1};
constexpr Kind kDate{Family::Date};
constexpr Kind kMoment{Family::Timestamp};
constexpr Kind kArea{Family::Exact, 5};    // a measure stored as written keeps five decimals
constexpr Kind kAmount{Family::Exact, 4};  // fixed-point amounts, quantities, index and asset values
constexpr Kind kCode{Family::Code, 1};
constexpr Kind kText{Family::Text, 1};       // free text without a width of the routines
constexpr Kind kProperty{Family::Text, 13};  // dotted property codes "0000.0000.123"
constexpr Kind kTaxpayer{Family::Text, 9};
constexpr Kind kCharacteristic{Family::Text, 4};  // characteristic and descriptor codes
constexpr Kind kZone{Family::Text, 5};
constexpr Kind kLogin{Family::Text, 10};  // markers such as "RECADASTRA", "GVOLTAEXEC"
constexpr Kind kHistoryValue{Family::Text, 100};
constexpr Kind kAppendedNote{Family::Note, 1000};  // observations that grow with every change

constexpr Kind text(int width) { return {Family::Text, width}; }
constexpr Kind note(int width) { return {Family::Note, width}; }

struct Expected {
    const char* table;
    const char* column;
    Kind kind;
};

// The type family of the columns whose type is ours to choose (the statements themselves are
// prepared against the schema by the routines' tests, from the routines' own texts).
const Expected kColumns[] = {
    // Taxpayer merge (deletion), document checks and completion, name lookup of judicial processes.
    {"GR_CONTRIBUINTES", "COD_EMP_CNT", kInt},
    {"GR_CONTRIBUINTES", "COD_CNT", kTaxpayer},
    {"GR_CONTRIBUINTES", "NOME_CNT", kText},
    {"GR_CONTRIBUINTES", "CNPJ_CNT", text(14)},
    {"GR_CONTRIBUINTES", "LOGIN_ALT_CNT", text(8)},  // "INVALIDO"
    {"GR_CAD_EMPRESA", "COD_EMP", kInt},

    // Property change history.
    {"IP_HIS_ALTERACOES", "COD_IHA", kInt},
    {"IP_HIS_ALTERACOES", "COD_EMP_IHA", kInt},
    {"IP_HIS_ALTERACOES", "COD_IPT_IHA", kProperty},
    {"IP_HIS_ALTERACOES", "CAMPO_IHA", kHistoryValue},
    {"IP_HIS_ALTERACOES", "VALOR_ANT_IHA", kHistoryValue},
    {"IP_HIS_ALTERACOES", "VALOR_AUT_IHA", kHistoryValue},
    {"IP_HIS_ALTERACOES", "LOGIN_ALT_IHA", kLogin},
    {"IP_HIS_ALTERACOES", "DTA_ALT_IHA", kMoment},
    {"IP_HIS_ALTERACOES", "OBS_IHA", kAppendedNote},  // holds the old and new values uncut

    // Re-registration: properties, their areas and the characteristics of the areas.
    {"IP_CAD_IPTU", "COD_EMP_IPT", kInt},
    {"IP_CAD_IPTU", "COD_IPT", kProperty},
    {"IP_CAD_IPTU", "TOTAREAS_EDIF_IPT", kArea},
    {"IP_CAD_IPTU", "LOGIN_ALT_IPT", kLogin},
    {"IP_CAD_IPTU", "MATRIC_IPT", kText},
    {"IP_CAD_AREAS", "COD_EMP_ARE", kInt},
    {"IP_CAD_AREAS", "COD_ARE", kInt},
    {"IP_CAD_AREAS", "TP_ARE", kFlag},
    {"IP_CAD_AREAS", "COD_IPT_ARE", kProperty},
    {"IP_CAD_AREAS", "COD_ZNA_ARE", kZone},
    {"IP_CAD_AREAS", "TP_ZNA_ARE", text(14)},  // "01 - Edificado"
    {"IP_CAD_AREAS", "DESCRI_ARE", text(38)},  // "AREA MEDIDA PELO RECADASTRAMENTO MURKO"
    {"IP_CAD_AREAS", "DTA_CONSTRU_ARE", kDate},
    {"IP_CAD_AREAS", "MEDIDA_ARE", kArea},
    {"IP_CAD_AREAS", "AUTAREAE_ARE", kArea},
    {"IP_CAD_AREAS", "NAUTAREAE_ARE", kArea},
    {"IP_CAD_AREAS", "ARETER_ARE", kArea},
    {"IP_CAD_AREAS", "LOGIN_INC_ARE", kLogin},
    {"IP_CAD_AREAS", "DTA_INC_ARE", kDate},
    {"IP_CAD_AREAS", "LOGIN_ALT_ARE", kLogin},
    {"IP_REL_AREAS", "COD_EMP_REL", kInt},
    {"IP_REL_AREAS", "COD_REL", kInt},
    {"IP_REL_AREAS", "COD_ARE_REL", kInt},
    {"IP_REL_AREAS", "TP_ARE_REL", kFlag},
    {"IP_REL_AREAS", "COD_IPT_REL", kProperty},
    {"IP_REL_AREAS", "COD_CRT_REL", kCharacteristic},
    {"IP_REL_AREAS", "COD_DCR_REL", kCharacteristic},
    {"IP_REL_AREAS", "QTD_REL", kAmount},
    {"IP_REL_AREAS", "LOGIN_INC_REL", kLogin},

    // Judicial process update: situations, processes and their alteration history.
    {"FI_DVAT_SITUACAO", "COD_EMP_FDS", kInt},
    {"FI_DVAT_SITUACAO", "COD_FDS", kCode},
    {"FI_DVAT_SITUACAO", "DESCR_FDS", kText},
    {"FI_DVAT_SITUACAO", "ACAO_FDS", text(7)},  // "EXTINTO"
    {"FI_DVAT_PROCESSO", "COD_EMP_FDT", kInt},
    {"FI_DVAT_PROCESSO", "COD_PRO_FDT", kCode},
    {"FI_DVAT_PROCESSO", "ANO_PRO_FDT", kInt},
    {"FI_DVAT_PROCESSO", "COD_CNT_FDT", kTaxpayer},
    {"FI_DVAT_PROCESSO", "NPROCESSOCNJ_FDT", text(25)},  // "0001234-56.2019.8.26.0100"
    {"FI_DVAT_PROCESSO", "NRO_PRO_FORUM_FDT", text(7)},  // keeps its leading zeros
    {"FI_DVAT_PROCESSO", "ANO_PRO_FORUM_FDT", kCode},
    {"FI_DVAT_PROCESSO", "COD_SITU_FDT", kCode},
    {"FI_DVAT_PROCESSO", "OBS_PROC_FDT", kAppendedNote},
    {"FI_DVAT_PROCESSO_ALTERACOES", "COD_FHA", kInt},
    {"FI_DVAT_PROCESSO_ALTERACOES", "COD_EMP_FHA", kInt},
    {"FI_DVAT_PROCESSO_ALTERACOES", "COD_PRO_FHA", kCode},
    {"FI_DVAT_PROCESSO_ALTERACOES", "ANO_PRO_FHA", kCode},
    {"FI_DVAT_PROCESSO_ALTERACOES", "CAMPO_FHA", text(17)},      // "nro_pro_forum_fdt"
    {"FI_DVAT_PROCESSO_ALTERACOES", "VALOR_ANT_FHA", text(25)},  // CNJ numbers among the values
    {"FI_DVAT_PROCESSO_ALTERACOES", "VALOR_AUT_FHA", text(25)},
    {"FI_DVAT_PROCESSO_ALTERACOES", "LOGIN_ALT_FHA", kLogin},
    {"FI_DVAT_PROCESSO_ALTERACOES", "DTA_ALT_FHA", kMoment},
    {"FI_DVAT_PROCESSO_ALTERACOES", "OBS_FHA", note(68)},  // the fixed observation text

    // Judicial process update: the installment reversal and its certificate chain.
    {"FI_DVAT_PARCELAS_CERT", "COD_EMP_FPC", kInt},
    {"FI_DVAT_PARCELAS_CERT", "COD_DIV_FPC", kCode},
    {"FI_DVAT_PARCELAS_CERT", "PARCELA_FPC", kCode},
    {"FI_DVAT_PARCELAS_CERT", "TP_PAR_FPC", kCode},
    {"FI_DVAT_PARCELAS_CERT", "COD_CERT_FPC", kCode},
    {"FI_DVAT_PARCELAS_CERT", "ANO_CERT_FPC", kCode},
    {"FI_DVAT_PARCELAS_CERT", "SEQ_CERT_FPC", kCode},
    {"FI_DVAT_CERTIDAO", "COD_EMP_FDC", kInt},
    {"FI_DVAT_CERTIDAO", "COD_FDC", kCode},
    {"FI_DVAT_CERTIDAO", "ANO_FDC", kCode},
    {"FI_DVAT_CERTIDAO", "SEQ_FDC", kCode},
    {"FI_DVAT_REL_CERT_PROC", "COD_EMP_DCP", kInt},
    {"FI_DVAT_REL_CERT_PROC", "COD_CERT_DCP", kCode},
    {"FI_DVAT_REL_CERT_PROC", "ANO_CERT_DCP", kCode},
    {"FI_DVAT_REL_CERT_PROC", "SEQ_CERT_DCP", kCode},
    {"FI_DVAT_REL_CERT_PROC", "COD_PRO_DCP", kCode},
    {"FI_DVAT_REL_CERT_PROC", "ANO_PRO_DCP", kCode},
    {"FI_PARCELA", "COD_EMP_PAR", kInt},
    {"FI_PARCELA", "COD_DIV_PAR", kCode},
    {"FI_PARCELA", "PARCELA_PAR", kCode},
    {"FI_PARCELA", "TP_PAR", kCode},
    {"FI_PARCELA", "SITUACAO_PAR", kInt},
    {"FI_PARCELA", "EXECUTADA_PAR", kFlag},
    {"FI_PARCELA", "LOGIN_ALT_PAR", kLogin},
    {"FI_RECEITAS", "COD_EMP_FRC", kInt},
    {"FI_RECEITAS", "COD_DIV_FRC", kCode},
    {"FI_RECEITAS", "PARCELA_PAR_FRC", kCode},
    {"FI_RECEITAS", "TP_PAR_FRC", kCode},
    {"FI_RECEITAS", "SITUACAO_FRC", kInt},
    {"FI_RECEITAS", "LOGIN_ALT_FRC", kLogin},
    {"FI_ITENS", "COD_EMP_ITS", kInt},
    {"FI_ITENS", "COD_DIV_ITS", kCode},
    {"FI_ITENS", "PARCELA_ITS", kCode},
    {"FI_ITENS", "TP_ITS", kCode},
    {"FI_ITENS", "SITUACAO_ITS", kInt},
    {"FI_ITENS", "LOGIN_ALT_ITS", kLogin},
    {"FI_ITENSRECEITAS", "COD_EMP_IRE", kInt},
    {"FI_ITENSRECEITAS", "COD_DIV_IRE", kCode},
    {"FI_ITENSRECEITAS", "PARCELA_PAR_IRE", kCode},
    {"FI_ITENSRECEITAS", "TP_PAR_IRE", kCode},
    {"FI_ITENSRECEITAS", "SITUACAO_IRE", kInt},
    {"FI_ITENSRECEITAS", "LOGIN_ALT_IRE", kLogin},

    // Debt cancellation marking.
    {"FI_DIVIDA", "COD_EMP_DIV", kInt},
    {"FI_DIVIDA", "COD_MOD_DIV", kInt},
    {"FI_DIVIDA", "COD_CAD_DIV", kTaxpayer},
    {"FI_DIVIDA", "LOGIN_ALT_DIV", kLogin},

    // Debt difference check.
    {"FI_PARCELA", "NGUIA_PAR", kInt},
    {"FI_PARCELA", "PARCE_PAR", kFlag},
    {"FI_PARCELA", "DATAPARCE_PAR", kDate},
    {"FI_PARCELA", "DATAMOVIM_PAR", kDate},
    {"FI_PARCELA", "DATACANCELA_PAR", kDate},
    {"FI_PARCELA", "DATAGERACAO_PAR", kDate},
    {"FI_PARCELA", "DATAINSCRI_PAR", kDate},
    {"FI_PARCELA", "DATAVENCI", kDate},
    {"FI_RECEITAS", "CODORIGEM_FRC", kInt},
    {"FI_RECEITAS", "CODULTORI_FRC", kCode},
    {"FI_RECEITAS", "LVALOR_FRC", kAmount},
    {"FI_RECEITAS", "LISENTO_FRC", kAmount},
    {"FI_RECEITAS", "COD_REC_FRC", kCode},
    {"FI_DIVIDA", "COD_DIV", kCode},
    {"GR_RECEITA", "COD_EMP_REC", kInt},
    {"GR_RECEITA", "COD_REC", kCode},

    // Economic-activity codes and their links to services.
    {"LI_CNAE", "COD_EMP_CNA", kInt},
    {"LI_CNAE", "COD_CNA", text(7)},
    {"LI_CNAE", "DESCRICAO_CNA", text(150)},  // the longest subclass descriptions
    {"LI_CNAE", "TITULO_CNA", kFlag},
    {"LI_CNAE_ATIVDESDO", "COD_EMP_CAT", kInt},
    {"LI_CNAE_ATIVDESDO", "COD_CNA_CAT", text(7)},
    {"LI_CNAE_ATIVDESDO", "COD_ATV_CAT", text(6)},
    {"LI_CNAE_ATIVDESDO", "COD_ATD_CAT", text(7)},

    // Section values.
    {"IP_SECAO", "COD_EMP_SCO", kInt},
    {"IP_SECAO", "ANO_STR_SCO", kInt},
    {"IP_SECAO", "SETOR_SCO", text(3)},
    {"IP_SECAO", "QUADRA_SCO", text(3)},
    {"IP_SECAO", "COD_LOG_SCO", kInt},
    {"IP_SECAO", "CODD_SCO", kText},
    {"IP_SECAO", "TPDEFINICAO_SCO", text(4)},  // "ITBI"
    {"IP_SECAO", "FATVALORIZACAOEDIF_SCO", kAmount},
    {"IP_SECAO", "VALOR_SCO", kAmount},
    {"IP_SECAO", "LOGIN_INC_SCO", text(2)},  // "MM"

    // Land base and business-property link.
    {"IP_CAD_AREA", "COD_EMP_ARE", kInt},
    {"IP_CAD_AREA", "TP_ARE", kFlag},
    {"IP_CAD_AREA", "COD_IPT_ARE", kProperty},
    {"IP_CAD_AREA", "BASE", kFlag},
    {"LI_MOBIL", "COD_EMP_MBL", kInt},
    {"LI_MOBIL", "COD_MBL", text(9)},
    {"LI_MOBIL", "COD_IPT_MBL", text(9)},

    // Zone reassignment and land characteristic marking.
    {"IP_CAD_IPTU", "COD_LOG_IPT", kInt},
    {"IP_CAD_IPTU", "COD_BAI_IPT", kInt},
    {"IP_CAD_IPTU", "QUADRA_IPT", kZone},  // compared after left-padding to 5 characters
    {"IP_CAD_IPTU", "COD_STR_IPT", text(4)},

    // Correction index import.
    {"GR_INDICEDESDO", "COD_EMP_IDO", kInt},
    {"GR_INDICEDESDO", "COD_IND_IDO", kInt},
    {"GR_INDICEDESDO", "DATA_IDO", kDate},
    {"GR_INDICEDESDO", "VRINDICE_IDO", kAmount},

    // Asset revaluation movements.
    {"PT_CADPAT", "CODIGO_PAT", kCode},
    {"PT_CADPAT", "EMPRESA_PAT", kInt},
    {"PT_CADPAT", "CODIGO_CPL_PAT", kCode},
    {"PT_CADPAT", "CODIGO_SET_PAT", kCode},
    {"PT_CADPAT", "CHAPA_PAT", text(6)},
    {"PT_MOVBEM", "CODIGO_MOV", kInt},
    {"PT_MOVBEM", "EMPRESA_MOV", kInt},
    {"PT_MOVBEM", "CODIGO_PAT_MOV", kCode},
    {"PT_MOVBEM", "DATA_MOV", kDate},
    {"PT_MOVBEM", "TIPO_MOV", kFlag},
    {"PT_MOVBEM", "CODIGO_CPL_MOV", kCode},
    {"PT_MOVBEM", "CODIGO_SET_MOV", kCode},
    {"PT_MOVBEM", "VALOR_MOV", kAmount},

    // Contact import.
    {"CADCONTATOS", "NLANCA", kInt},
    {"CADCONTATOS", "CODCLI", kInt},
    {"CADCONTATOS", "NOME", kText},
    {"CADCONTATOS", "TIPOCONTATO", text(23)},  // "02 - Folha de Pagamento"
    {"CADCONTATOS", "EMAIL", text(100)},       // up to four addresses joined by ";"
    {"CADCONTATOS", "FONE", kText},
    {"CADCONTATOS", "FONE1", kText},
    {"CADCONTATOS", "FONE2", kText},
    {"CLIENTES", "CODCLI", kInt},
    {"CLIENTES", "CADASTRO", text(14)},  // CPF or CNPJ digits
};

// The taxpayer merge: each entry sets a column holding a taxpayer code, for company 1 and, for
// some, one module. The routine writes four table names in lower case; as unquoted identifiers
// they are stored in upper case.
const char* const kGenerators[] = {
    "GEN_AREAS",                        // IP_CAD_AREAS
    "GEN_IP_REL_AREAS",                 // IP_REL_AREAS
    "GEN_IP_HISALTERACOES",             // IP_HIS_ALTERACOES
    "GEN_FI_DVAT_PROCESSO_ALTERACOES",  // FI_DVAT_PROCESSO_ALTERACOES
    "GEN_PT_MOVBEM_ID",                 // PT_MOVBEM (spelled gen_pt_movbem_id by the routine)
};

// A column type as the catalogue gives it: "VARCHAR(13)", "NUMERIC(18,4)", "BLOB SUB_TYPE TEXT", ...
struct ParsedType {
    std::string name;  // the text before the parenthesis, upper case
    int first = 0;     // length or precision
    int second = 0;    // scale
};

ParsedType parseType(std::string_view text) {
    ParsedType type;
    std::string upper;
    std::transform(text.begin(), text.end(), std::back_inserter(upper),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto open = upper.find('(');
    type.name = upper.substr(0, open);
    while (!type.name.empty() && type.name.back() == ' ') type.name.pop_back();
    if (open != std::string::npos) {
        const auto comma = upper.find(',', open);
        type.first = std::stoi(upper.substr(open + 1));
        if (comma != std::string::npos) type.second = std::stoi(upper.substr(comma + 1));
    }
    return type;
}

bool isInteger(const ParsedType& t) {
    return t.name == "SMALLINT" || t.name == "INTEGER" || t.name == "BIGINT";
}
bool isText(const ParsedType& t, int width) {
    return (t.name == "VARCHAR" || t.name == "CHAR") && t.first >= width;
}
bool isTextBlob(const ParsedType& t) {
    return t.name.rfind("BLOB SUB_TYPE TEXT", 0) == 0 || t.name.rfind("BLOB SUB_TYPE 1", 0) == 0;
}

bool matches(std::string_view typeText, Kind kind) {
    const ParsedType t = parseType(typeText);
    switch (kind.family) {
        case Family::Integer:
            return isInteger(t);
        case Family::Text:
            return isText(t, kind.size);
        case Family::Exact:
            return (t.name == "NUMERIC" || t.name == "DECIMAL") && t.second >= kind.size;
        case Family::Date:
            return t.name == "DATE" || t.name == "TIMESTAMP";
        case Family::Timestamp:
            return t.name == "TIMESTAMP";
        case Family::Note:
            return isTextBlob(t) || isText(t, kind.size);
        case Family::Code:
            return isInteger(t) || isText(t, kind.size);
    }
    return false;
}

std::string describe(Kind kind) {
    const std::string size = std::to_string(kind.size);
    switch (kind.family) {
        case Family::Integer:
            return "a whole number";
        case Family::Text:
            return "a text of at least " + size + " characters";
        case Family::Exact:
            return "an exact number with at least " + size + " decimals";
        case Family::Date:
            return "a date";
        case Family::Timestamp:
            return "a timestamp";
        case Family::Note:
            return "a text blob or a text of at least " + size + " characters";
        case Family::Code:
            return "a whole number or a text";
    }
    return "?";
}

using Columns = std::map<std::string, std::map<std::string, std::string>>;

struct Catalogue {
    Columns columns;
    std::set<std::string> generators;
};

// One database for the whole file: the tests only read its catalogue.
const Catalogue& catalogue() {
    static const Catalogue result = [] {
        testsupport::TestDatabase db;
        return Catalogue{testsupport::databaseColumns(db.path()), testsupport::databaseGenerators(db.path())};
    }();
    return result;
}

std::optional<std::string> columnType(const std::string& table, const std::string& column) {
    const auto& columns = catalogue().columns;
    const auto t = columns.find(table);
    if (t == columns.end()) return std::nullopt;
    const auto c = t->second.find(column);
    if (c == t->second.end()) return std::nullopt;
    return c->second;
}

void expectColumn(const std::string& table, const std::string& column, Kind kind) {
    const auto type = columnType(table, column);
    if (!type) {
        ADD_FAILURE() << table << "." << column << " is missing from the schema";
        return;
    }
    EXPECT_TRUE(matches(*type, kind))
        << table << "." << column << " is " << *type << ", expected " << describe(kind);
}

TEST(SchemaTypeCheck, TellsTheFamiliesApart) {
    struct Case {
        const char* type;
        Kind kind;
        bool expected;
    };
    const Case cases[] = {
        {"NUMERIC(18,6)", kArea, true},
        {"NUMERIC(18,4)", kArea, false},  // a measure written with five decimals would be rounded
        {"DECIMAL(18,4)", kAmount, true},
        {"INTEGER", kAmount, false},
        {"VARCHAR(9)", kTaxpayer, true},
        {"VARCHAR(8)", kTaxpayer, false},
        {"CHAR(1)", kFlag, true},
        {"INTEGER", kTaxpayer, false},
        {"BIGINT", kInt, true},
        {"VARCHAR(10)", kInt, false},
        {"DATE", kMoment, false},
        {"TIMESTAMP", kDate, true},
        {"BLOB SUB_TYPE TEXT", kAppendedNote, true},
        {"VARCHAR(200)", kAppendedNote, false},
        {"BLOB SUB_TYPE TEXT", kTaxpayer, false},
        {"INTEGER", kCode, true},
        {"VARCHAR(20)", kCode, true},
        {"DATE", kCode, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.type, c.kind), c.expected) << c.type << " as " << describe(c.kind);
    }
}

TEST(Schema, HasEveryColumnTheRoutinesUseWithItsTypeFamily) {
    for (const auto& e : kColumns) expectColumn(e.table, e.column, e.kind);
}

TEST(Schema, HasTheGenerators) {
    for (const char* generator : kGenerators) {
        EXPECT_EQ(catalogue().generators.count(generator), 1u) << generator << " is missing";
    }
}

}  // namespace
