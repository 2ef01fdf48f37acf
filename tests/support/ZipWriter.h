#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// Writes a ZIP file of stored (uncompressed) entries: enough for hand-made .xlsx packages with
// parts that a workbook library would not write.
class ZipWriter {
  public:
    ZipWriter& add(std::string name, std::string content);
    std::string bytes() const;
    void save(const std::filesystem::path& path) const;

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

std::uint32_t crc32(std::string_view bytes);

}  // namespace testsupport
