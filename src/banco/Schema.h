#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace banco {

// Creates a new database file from the built-in schema script (dialect 3, WIN1252) with the
// embedded engine. Refuses to overwrite an existing file. Forced writes off suits throw-away
// test databases only.
void createDatabase(const std::filesystem::path& path, bool forcedWrites = true);

// The built-in schema script, split into its statements.
std::vector<std::string> schemaStatements();
std::vector<std::string> splitStatements(std::string_view script);

}  // namespace banco
