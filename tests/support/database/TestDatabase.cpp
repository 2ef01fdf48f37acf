/*
 * Gives each test its own embedded database, runs statements on it and describes its schema as
 * text. A template is built on first use and TestDatabase copies it into its own folder.
 * TestConnection passes through done() after each statement, whether it worked or threw, and the
 * mode decides there if the connection stays attached. The schema functions read the engine's
 * system tables and turn type codes into SQL type names.
 */
#include "support/database/TestDatabase.h"

#include <memory>
#include <mutex>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "banco/Schema.h"

namespace testsupport {

namespace {

banco::ConnectionSettings embedded(const std::filesystem::path& database) {
    banco::ConnectionSettings settings;
    settings.database = database.string();
    return settings;
}

}  // namespace

// The folder object is static, so it lasts as long as the process and the template can be copied
// at any time until then. If createDatabase throws, call_once leaves the flag unset and the next
// call tries again with a new folder.
const std::filesystem::path& templateDatabase() {
    static std::unique_ptr<TempDir> dir;
    static std::filesystem::path path;
    static std::once_flag once;
    std::call_once(once, [] {
        dir = std::make_unique<TempDir>();
        path = dir->path() / "template.fdb";
        banco::createDatabase(path, /*forcedWrites=*/false);
    });
    return path;
}

// Relies on dir_ being declared before path_, since members are initialised in that order.
// copy_file throws if it fails, so a test does not start without its database.
TestDatabase::TestDatabase() : path_(dir_.path() / "test.fdb") {
    std::filesystem::copy_file(templateDatabase(), path_);
}

banco::ConnectionSettings TestDatabase::settings() const { return embedded(path_); }

// query_ is built on conexao_, which therefore has to stay declared before it.
TestConnection::TestConnection(const std::filesystem::path& database, Mode mode)
    : conexao_(embedded(database)), query_(conexao_), mode_(mode) {}

void TestConnection::execute(const std::string& sql, const std::vector<banco::Param>& params) {
    try {
        query_.execute(sql, params);
    } catch (...) {
        // Without this a failed statement would leave the database attached under EachStatement,
        // and a child process could not open it.
        done();
        throw;
    }
    done();
}

std::vector<std::string> TestConnection::column(const std::string& select,
                                                const std::vector<banco::Param>& params) {
    std::vector<std::string> values;
    try {
        // The select must name its result column V, for instance "select count(*) V from ...".
        for (query_.open(select, params); !query_.eof(); query_.next())
            values.push_back(query_.asString("V"));
    } catch (...) {
        done();
        throw;
    }
    done();
    return values;
}

void TestConnection::disconnect() {
    // The query is closed while its connection is still attached. Unlike done(), this detaches in
    // both modes.
    query_.close();
    conexao_.disconnect();
}

// A select's own transaction ends with it, so that the next select sees what was committed since.
void TestConnection::done() {
    query_.close();
    if (mode_ == Mode::EachStatement) conexao_.disconnect();
}

void execute(const TestDatabase& db, const std::string& sql, const std::vector<banco::Param>& params) {
    TestConnection(db.path(), TestConnection::Mode::EachStatement).execute(sql, params);
}

std::vector<std::string> column(const TestDatabase& db, const std::string& select,
                                const std::vector<banco::Param>& params) {
    // The values are complete before the temporary connection is destroyed at the end of the
    // statement.
    return TestConnection(db.path(), TestConnection::Mode::EachStatement).column(select, params);
}

namespace {

// Names in the system tables are blank-padded CHAR values; untrimmed, they would not match the
// plain names used as keys.
std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string typeText(const banco::Query& q) {
    const auto type = q.asInteger("FTYPE");
    // The engine stores the scale as a negative number: -4 stands for four decimals.
    const auto scale = -q.asInteger("FSCALE");
    const auto precision = q.asInteger("FPRECISION");
    const auto subType = q.asInteger("FSUBTYPE");
    const auto length = std::to_string(q.asInteger("FCHARLEN"));
    // NUMERIC and DECIMAL are stored as integers, told apart by subtype. Type 16 with subtype 1,
    // precision 18 and scale -4 gives "NUMERIC(18,4)". The subtype is enough without a scale: type
    // 8 with subtype 1, precision 9 and scale 0 gives "NUMERIC(9,0)", not "INTEGER".
    const bool exact = scale > 0 || subType == 1 || subType == 2;
    auto scaled = [&](const char* plain) {
        if (!exact) return std::string(plain);
        return std::string(subType == 2 ? "DECIMAL(" : "NUMERIC(") + std::to_string(precision) + "," +
               std::to_string(scale) + ")";
    };
    switch (type) {
        case 7:
            return scaled("SMALLINT");
        case 8:
            return scaled("INTEGER");
        case 16:
            return scaled("BIGINT");
        case 10:
            return "FLOAT";
        case 27:
            return "DOUBLE PRECISION";
        case 12:
            return "DATE";
        case 13:
            return "TIME";
        case 35:
            return "TIMESTAMP";
        case 14:
            // The length is counted in characters, not bytes, so a multi-byte character set does
            // not change it.
            return "CHAR(" + length + ")";
        case 37:
            return "VARCHAR(" + length + ")";
        case 23:
            return "BOOLEAN";
        case 261:
            // For a blob, subtype 1 means text, not NUMERIC, so scaled() is not used here.
            return subType == 1 ? "BLOB SUB_TYPE TEXT" : "BLOB";
        default:
            // An unlisted code stays visible in the result, 26 as "TYPE 26", instead of stopping
            // the whole listing.
            return "TYPE " + std::to_string(type);
    }
}

}  // namespace

std::map<std::string, std::map<std::string, std::string>> databaseColumns(
    const std::filesystem::path& database) {
    banco::Conexao conexao(embedded(database));
    return databaseColumns(conexao);
}

std::map<std::string, std::map<std::string, std::string>> databaseColumns(banco::Conexao& conexao) {
    banco::Query q(conexao);
    // A column's type is kept in RDB$FIELDS under the name in RDB$FIELD_SOURCE, also when the
    // column is based on a domain. The coalesce counts a null system flag as a user table. No
    // order by is needed, as the maps sort by name.
    q.open(
        "select rf.RDB$RELATION_NAME RNAME, rf.RDB$FIELD_NAME FNAME, f.RDB$FIELD_TYPE FTYPE, "
        "f.RDB$FIELD_SUB_TYPE FSUBTYPE, f.RDB$FIELD_SCALE FSCALE, f.RDB$FIELD_PRECISION FPRECISION, "
        "f.RDB$CHARACTER_LENGTH FCHARLEN "
        "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
        "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0",
        {});
    std::map<std::string, std::map<std::string, std::string>> columns;
    for (; !q.eof(); q.next())
        columns[trimmed(q.asString("RNAME"))][trimmed(q.asString("FNAME"))] = typeText(q);
    return columns;
}

std::set<std::string> databaseGenerators(const std::filesystem::path& database) {
    // Declared before the query, so that the query is destroyed first, while its connection still
    // exists.
    banco::Conexao conexao(embedded(database));
    banco::Query q(conexao);
    q.open("select RDB$GENERATOR_NAME GNAME from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0", {});
    std::set<std::string> generators;
    for (; !q.eof(); q.next()) generators.insert(trimmed(q.asString("GNAME")));
    return generators;
}

}  // namespace testsupport
