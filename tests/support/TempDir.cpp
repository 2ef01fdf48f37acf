/*
 * Gives tests a folder of their own and small helpers that write and read whole files as raw
 * bytes. The folder lives as long as its TempDir object; the file helpers throw std::runtime_error
 * when a file cannot be opened or written.
 */
#include "support/TempDir.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The random part keeps processes apart and the counter keeps folders of one process
        // apart.
        auto candidate =
            base / ("conversor-test-" + std::to_string(device()) + "-" + std::to_string(counter++));
        std::error_code error;
        // True only when this call made the folder, so one that already exists is never adopted;
        // the next attempt tries another name.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // The overload with an error code does not throw on a failed removal, which would end the
    // program if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writePrivateFile(const std::filesystem::path& path, const std::string& bytes) {
    writeFile(path, bytes);
    // Replaces the whole permission set, so group and others lose what the file was created with.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
