#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace planilha {

using Bytes = std::span<const std::uint8_t>;

// Little-endian fields of a record; a field past the record's end throws ReadFailure.
std::uint8_t byteAt(Bytes data, std::size_t offset);
std::uint16_t u16At(Bytes data, std::size_t offset);
std::uint32_t u32At(Bytes data, std::size_t offset);
double f64At(Bytes data, std::size_t offset);

struct BiffRecord {
    std::uint16_t id = 0;
    Bytes data;
};

// The records of a BIFF stream, one after another: a 2-byte id, a 2-byte length, the data.
class BiffStream {
  public:
    explicit BiffStream(Bytes stream) : stream_(stream) {}

    // False at the end of the stream; throws ReadFailure for a record cut short.
    bool next(BiffRecord& record);
    std::optional<std::uint16_t> peekId() const;
    void seek(std::size_t offset);

  private:
    Bytes stream_;
    std::size_t position_ = 0;
};

// A record and the CONTINUE records after it read as one sequence of bytes, except where a
// string's characters run into the next record: that record then starts with a new option byte
// saying whether the rest of the characters take one byte or two.
class ContinuedReader {
  public:
    explicit ContinuedReader(std::vector<Bytes> parts) : parts_(std::move(parts)) {}

    bool atEnd();
    std::uint8_t byte();
    std::uint16_t u16();
    std::uint32_t u32();
    void skip(std::size_t count);

    // A BIFF8 Unicode string: the character count (two bytes, or one for short strings), the
    // option byte, the rich-text and phonetic counts it announces, the characters, then the
    // rich-text runs and phonetic data, which are skipped.
    std::string unicodeString(bool shortCount = false);

  private:
    bool nextPart();

    std::vector<Bytes> parts_;
    std::size_t part_ = 0;
    std::size_t offset_ = 0;
};

}  // namespace planilha
