/*
 * Builds a ZIP archive in memory, with its entries stored uncompressed. For each entry, bytes
 * writes a local header followed by the name and content, and at the same time grows a central
 * directory that is appended after the last entry. The closing record tells a reader where that
 * directory starts. Numbers go out through put16 and put32, low byte first, as the format
 * requires.
 */
#include "support/ZipWriter.h"

#include <array>

#include "support/TempDir.h"

namespace testsupport {

namespace {

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first: 0x04034B50 comes out as the bytes 50 4B 03 04.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Each entry is the checksum step for one byte value, worked out bit by bit from the lowest. For
// 128, seven shifts bring the bit down to 1 and the eighth step yields 0xEDB88320.
std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

}  // namespace

// The register starts with all bits set and is inverted at the end, so empty input gives 0. The
// table is built once, on the first call.
std::uint32_t crc32(std::string_view bytes) {
    static const auto table = makeCrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Names are not compared, so adding one twice gives two entries, in the order of the calls.
ZipWriter& ZipWriter::add(std::string name, std::string content) {
    entries_.emplace_back(std::move(name), std::move(content));
    return *this;
}

std::string ZipWriter::bytes() const {
    // The year counts from 1980 in the bits from 9 up, the month starts at bit 5 and the day at
    // bit 0. A fixed date keeps the output the same for the same entries.
    constexpr std::uint32_t kDosDate = (44u << 9) | (1u << 5) | 1u;  // 01/01/2024
    std::string out;
    std::string directory;
    for (const auto& [name, content] : entries_) {
        // Taken before the header is written, because the directory must point at the first byte
        // of the local header.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(content);
        const auto size = static_cast<std::uint32_t>(content.size());
        const auto nameSize = static_cast<std::uint32_t>(name.size());

        put32(out, 0x04034B50);  // local file header
        put16(out, 20);          // version needed
        put16(out, 0);           // flags
        put16(out, 0);           // stored
        put16(out, 0);           // time
        put16(out, kDosDate);
        put32(out, crc);
        // The compressed and the full size are equal, because the content is stored as it is.
        put32(out, size);
        put32(out, size);
        put16(out, nameSize);
        put16(out, 0);  // extra field
        out += name;
        out += content;

        put32(directory, 0x02014B50);  // central directory entry
        put16(directory, 20);          // version made by
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, kDosDate);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, nameSize);
        put16(directory, 0);  // extra field
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended, while the end of the output is still where
    // the directory will begin.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054B50);  // end of central directory
    put16(out, 0);
    put16(out, 0);
    // The entries on this disk and the entries in all; with a single disk the two are the same.
    put16(out, static_cast<std::uint32_t>(entries_.size()));
    put16(out, static_cast<std::uint32_t>(entries_.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);  // comment
    return out;
}

void ZipWriter::save(const std::filesystem::path& path) const { writeFile(path, bytes()); }

}  // namespace testsupport
