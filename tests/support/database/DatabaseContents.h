#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Every row of every user table, each row as its column values in text joined by " | " (nulls
// as <null>), sorted: table -> rows. Two databases with equal contents hold the same data.
using DatabaseContents = std::map<std::string, std::vector<std::string>>;
DatabaseContents databaseContents(const std::filesystem::path& database);

// Empty when the contents are equal; else, table by table, the rows found on one side only.
std::string contentDifferences(const DatabaseContents& expected, const DatabaseContents& actual);

}  // namespace testsupport
