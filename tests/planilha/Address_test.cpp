/*
 * Checks the conversion between cell addresses and row and column numbers, both ways, and the
 * refusal of malformed or out-of-range text.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "planilha/Planilha.h"

namespace {

using planilha::CellRef;

struct AddressCase {
    std::string address;
    CellRef ref;
};

TEST(Address, ParsesAndFormatsBothWays) {
    // The row comes first in CellRef, and both count from 1. Columns have no zero digit: AA is 26
    // + 1 = 27, ZZ is 26 * 26 + 26 = 702.
    const AddressCase cases[] = {
        {"A1", {1, 1}},     {"A2", {2, 1}},
        {"H15", {15, 8}},   {"Z9", {9, 26}},
        {"AA10", {10, 27}}, {"AZ1", {1, 52}},
        {"BA1", {1, 53}},   {"ZZ3", {3, 702}},
        {"AAA4", {4, 703}}, {"XFD1048576", {1048576, 16384}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(planilha::parseAddress(c.address), c.ref);
        EXPECT_EQ(planilha::formatAddress(c.ref), c.address);
    }
}

TEST(Address, AcceptsLowerCaseLetters) { EXPECT_EQ(planilha::parseAddress("aa10"), (CellRef{10, 27})); }

TEST(Address, RefusesWhatIsNotACellAddress) {
    // XFE1 and A1048577 lie one past the last column and row.
    for (const char* address : {"", "A", "1", "A0", "1A", "A1B", "A-1", " A1", "A1 ", "$A$1", "XFE1",
                                "A1048577", "ÇA1", "A99999999999"}) {
        SCOPED_TRACE(address);
        EXPECT_THROW(planilha::parseAddress(address), std::invalid_argument);
    }
}

}  // namespace
