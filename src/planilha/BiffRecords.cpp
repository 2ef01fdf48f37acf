/*
 * Reads little-endian values, records and strings from BIFF bytes, throwing a read failure when
 * data ends too soon. BiffStream walks the stream record by record, while ContinuedReader treats
 * several record bodies as one sequence, so a value may start in one part and end in the next.
 * Text is the exception, because its encoding can change at each boundary.
 */
#include "planilha/BiffRecords.h"

#include <algorithm>
#include <bit>

#include "planilha/ReadFailure.h"
#include "planilha/TextEncoding.h"

namespace planilha {

namespace {

ReadFailure shortRecord() { return corrupt("registro BIFF mais curto que o esperado"); }

void require(Bytes data, std::size_t offset, std::size_t size) {
    // Comparing against the remaining size avoids offset + size, which could wrap around for a
    // huge offset and pass.
    if (offset > data.size() || data.size() - offset < size) throw shortRecord();
}

}  // namespace

std::uint8_t byteAt(Bytes data, std::size_t offset) {
    require(data, offset, 1);
    return data[offset];
}

std::uint16_t u16At(Bytes data, std::size_t offset) {
    require(data, offset, 2);
    return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

std::uint32_t u32At(Bytes data, std::size_t offset) {
    require(data, offset, 4);
    return static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(data[offset + 3]) << 24);
}

double f64At(Bytes data, std::size_t offset) {
    require(data, offset, 8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | data[offset + static_cast<std::size_t>(i)];
    return std::bit_cast<double>(bits);
}

// A record is a 4-byte header (id, length) and its body: at position 100 with length 10, data
// covers 104 to 113 and the next record starts at 114. False means a clean end; a partial header
// or body throws and leaves position_ unmoved.
bool BiffStream::next(BiffRecord& record) {
    if (position_ == stream_.size()) return false;
    if (stream_.size() - position_ < 4) throw corrupt("registro BIFF incompleto no fim do fluxo");
    record.id = u16At(stream_, position_);
    const std::uint16_t length = u16At(stream_, position_ + 2);
    if (stream_.size() - position_ - 4 < length) throw corrupt("registro BIFF incompleto no fim do fluxo");
    record.data = stream_.subspan(position_ + 4, length);
    position_ += 4 + std::size_t{length};
    return true;
}

std::optional<std::uint16_t> BiffStream::peekId() const {
    if (stream_.size() - position_ < 4) return std::nullopt;
    return u16At(stream_, position_);
}

void BiffStream::seek(std::size_t offset) {
    if (offset > stream_.size()) throw corrupt("posição de planilha fora do fluxo BIFF");
    position_ = offset;
}

bool ContinuedReader::nextPart() {
    if (part_ + 1 >= parts_.size()) return false;
    ++part_;
    offset_ = 0;
    return true;
}

// Not a pure query: it steps over exhausted and empty parts, so that after false the current part
// has a byte to read. byte() and skip() rely on this.
bool ContinuedReader::atEnd() {
    while (part_ < parts_.size() && offset_ == parts_[part_].size()) {
        if (!nextPart()) return true;
    }
    return part_ >= parts_.size();
}

std::uint8_t ContinuedReader::byte() {
    if (atEnd()) throw shortRecord();
    return parts_[part_][offset_++];
}

std::uint16_t ContinuedReader::u16() {
    // The low byte is read in its own statement because the operands of | have no fixed evaluation
    // order.
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
}

std::uint32_t ContinuedReader::u32() {
    const std::uint32_t low = u16();
    return low | (static_cast<std::uint32_t>(u16()) << 16);
}

void ContinuedReader::skip(std::size_t count) {
    while (count > 0) {
        if (atEnd()) throw shortRecord();
        const std::size_t step = std::min(count, parts_[part_].size() - offset_);
        offset_ += step;
        count -= step;
    }
}

std::string ContinuedReader::unicodeString(bool shortCount) {
    const std::size_t count = shortCount ? byte() : u16();
    const std::uint8_t options = byte();
    // These optional sizes come before the characters and must be read in this order, though the
    // data they measure follows the text.
    const std::size_t runs = (options & 0x08) != 0 ? u16() : 0;
    const std::size_t phoneticBytes = (options & 0x04) != 0 ? u32() : 0;
    bool wide = (options & 0x01) != 0;

    std::u16string units;
    units.reserve(count);
    while (units.size() < count) {
        // atEnd() would cross the boundary silently, and the flag byte that opens the next part
        // would be taken for text. With count 5 and 3 characters in the first part, the next part
        // gives one flag byte, then the other 2, perhaps in another width.
        if (part_ >= parts_.size() || offset_ == parts_[part_].size()) {
            if (!nextPart()) throw shortRecord();
            wide = (byte() & 0x01) != 0;
            continue;
        }
        const Bytes part = parts_[part_];
        if (wide) {
            // A two-byte unit must lie whole within one part; a lone last byte is an error.
            if (part.size() - offset_ < 2) throw shortRecord();
            units += static_cast<char16_t>(part[offset_] | (part[offset_ + 1] << 8));
            offset_ += 2;
        } else {
            units += static_cast<char16_t>(part[offset_]);
            offset_ += 1;
        }
    }
    // Passes over the formatting runs, 4 bytes each, and the phonetic data, leaving the reader at
    // whatever follows the string.
    skip(4 * runs + phoneticBytes);
    return utf8FromUtf16(units);
}

}  // namespace planilha
