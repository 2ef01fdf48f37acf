#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "planilha/BiffRecords.h"
#include "planilha/ReadFailure.h"

namespace {

using planilha::Bytes;
using planilha::ContinuedReader;

using ByteList = std::vector<std::uint8_t>;

TEST(ContinuedReader, ReadsAStringWhoseCharactersChangeWidthInTheNextRecord) {
    // 6 characters, one byte each: "abc"; the CONTINUE record says two bytes each: "ΩΩΩ".
    const ByteList first = {6, 0, 0x00, 'a', 'b', 'c'};
    const ByteList second = {0x01, 0xA9, 0x03, 0xA9, 0x03, 0xA9, 0x03};
    ContinuedReader reader({Bytes(first), Bytes(second)});
    EXPECT_EQ(reader.unicodeString(), "abcΩΩΩ");
    EXPECT_TRUE(reader.atEnd());
}

TEST(ContinuedReader, ReadsHeadersAcrossRecordsWithoutAnOptionByte) {
    // A string ends with its record; the next one starts at the next record with its own header.
    const ByteList first = {2, 0, 0x00, 'o', 'k'};
    const ByteList second = {2, 0, 0x01, 0xE9, 0x00, 0xE7, 0x00};
    ContinuedReader reader({Bytes(first), Bytes(second)});
    EXPECT_EQ(reader.unicodeString(), "ok");
    EXPECT_EQ(reader.unicodeString(), "éç");
}

TEST(ContinuedReader, SkipsRichTextRunsAndPhoneticData) {
    // Rich (2 runs) and phonetic (3 bytes) string "ab", then a plain "c"; the runs cross records.
    const ByteList first = {2, 0, 0x0C, 2, 0, 3, 0, 0, 0, 'a', 'b', 1, 2, 3};
    const ByteList second = {4, 5, 6, 7, 8, 9, 10, 11, 1, 0, 0x00, 'c'};
    ContinuedReader reader({Bytes(first), Bytes(second)});
    EXPECT_EQ(reader.unicodeString(), "ab");
    EXPECT_EQ(reader.unicodeString(), "c");
}

TEST(ContinuedReader, ShortCountStrings) {
    const ByteList data = {3, 0x00, 'x', 'y', 'z'};
    ContinuedReader reader({Bytes(data)});
    EXPECT_EQ(reader.unicodeString(true), "xyz");
}

TEST(ContinuedReader, AStringCutShortFails) {
    const ByteList data = {5, 0, 0x00, 'a', 'b'};
    ContinuedReader reader({Bytes(data)});
    EXPECT_THROW(reader.unicodeString(), planilha::ReadFailure);
}

TEST(BiffStream, WalksRecordsAndRefusesOneCutShort) {
    const ByteList stream = {0x09, 0x08, 2, 0, 0xAA, 0xBB, 0x0A, 0x00, 0, 0, 0x03, 0x02, 10, 0, 1};
    planilha::BiffStream records{Bytes(stream)};
    planilha::BiffRecord record;
    ASSERT_TRUE(records.next(record));
    EXPECT_EQ(record.id, 0x0809);
    EXPECT_EQ(planilha::u16At(record.data, 0), 0xBBAA);
    EXPECT_THROW(planilha::u16At(record.data, 1), planilha::ReadFailure);
    ASSERT_TRUE(records.next(record));
    EXPECT_EQ(record.id, 0x000A);
    EXPECT_TRUE(record.data.empty());
    EXPECT_THROW(records.next(record), planilha::ReadFailure);
}

}  // namespace
