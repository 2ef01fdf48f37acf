#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "banco/Settings.h"
#include "banco/Value.h"
#include "support/TempDir.h"

namespace testsupport {

// A fresh embedded database made from the schema script, in its own temporary folder.
// The template is created once per test process (forced writes off) and copied for each test,
// which is several times faster than creating every database anew.
class TestDatabase {
  public:
    TestDatabase();

    const std::filesystem::path& path() const { return path_; }
    // Settings that reach this database through the embedded engine.
    banco::ConnectionSettings settings() const;

  private:
    TempDir dir_;
    std::filesystem::path path_;
};

// A connection of a test's own to a test database, kept for every statement the test runs through
// it (each text prepared once). No statement runs in a transaction: each one commits at once, and
// each select reads, in a transaction of its own that ends with the select, what was committed when
// it started, as any other program would see it. Connects at its first statement.
//
// An embedded database is held by one process: while this connection is attached, a child process
// (conversor run as a program) cannot open the file. A test that runs one uses EachStatement, which
// attaches for each statement and lets the file go after it.
class TestConnection {
  public:
    enum class Mode { Kept, EachStatement };
    explicit TestConnection(const std::filesystem::path& database, Mode mode = Mode::Kept);

    void execute(const std::string& sql, const std::vector<banco::Param>& params = {});
    // The column named V of every row of a select, as text.
    std::vector<std::string> column(const std::string& select, const std::vector<banco::Param>& params = {});
    // Lets the database go; the next statement attaches again.
    void disconnect();

    // For statements run on the connection itself; done() then ends them as the connection's own
    // statements end: their results closed and, with EachStatement, the database let go.
    banco::Conexao& conexao() { return conexao_; }
    void done();

  private:
    banco::Conexao conexao_;
    banco::Query query_;
    Mode mode_;
};

// Runs one statement on a connection of its own (committed at once).
void execute(const TestDatabase& db, const std::string& sql, const std::vector<banco::Param>& params = {});
// The column named V of every row of a select, as text.
std::vector<std::string> column(const TestDatabase& db, const std::string& select,
                                const std::vector<banco::Param>& params = {});

// The path of the per-process template database (created on first use).
const std::filesystem::path& templateDatabase();

// Table -> column -> type text ("INTEGER", "VARCHAR(13)", "NUMERIC(18,4)", "BLOB SUB_TYPE TEXT"...),
// names in upper case, user tables only.
std::map<std::string, std::map<std::string, std::string>> databaseColumns(
    const std::filesystem::path& database);
std::map<std::string, std::map<std::string, std::string>> databaseColumns(banco::Conexao& conexao);
// The user generators, upper case.
std::set<std::string> databaseGenerators(const std::filesystem::path& database);

}  // namespace testsupport
