#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "banco/Conexao.h"

namespace testsupport {

class TestConnection;

// Every row of every user table, each row as its column values in text joined by " | " (nulls
// as <null>), sorted: table -> rows. Two databases with equal contents hold the same data.
using DatabaseContents = std::map<std::string, std::vector<std::string>>;
DatabaseContents databaseContents(const std::filesystem::path& database);
// The same, read through a connection the test keeps (what is committed, as any program sees it),
// so that the statements that read it are prepared once for every picture taken.
DatabaseContents databaseContents(TestConnection& connection);

// Empty when the contents are equal; else, table by table, the rows found on one side only.
std::string contentDifferences(const DatabaseContents& expected, const DatabaseContents& actual);

// Those of `tables` that hold a row, asked in a few statements: only these need to be read, the
// others are known to be empty.
std::set<std::string> tablesWithRows(banco::Conexao& conexao, const std::vector<std::string>& tables);

}  // namespace testsupport
