#pragma once

#include <filesystem>
#include <string>

namespace planilha {

// The SHA-256 of a file's bytes in lower-case hex, so that a report says exactly which workbook
// it read. Throws WorkbookError naming the file when it cannot be read.
std::string sha256OfFile(const std::filesystem::path& path);

}  // namespace planilha
