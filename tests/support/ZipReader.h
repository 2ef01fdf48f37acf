#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// Every file of a ZIP package (an .xlsx), by its path inside the package ("xl/worksheets/sheet1.xml").
// Throws std::runtime_error when the file is not a ZIP package.
std::map<std::string, std::string> zipEntries(const std::filesystem::path& path);

}  // namespace testsupport
