#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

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
// The user generators, upper case.
std::set<std::string> databaseGenerators(const std::filesystem::path& database);

}  // namespace testsupport
