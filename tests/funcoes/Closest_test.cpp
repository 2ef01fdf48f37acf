/*
 * Checks the lookup that answers a mistyped word with a known name. editDistance counts the edits
 * between two words, and closestName returns a name from the list, or an empty string when it has
 * none to offer.
 */
#include <gtest/gtest.h>

#include "funcoes/Closest.h"

namespace {

// Swapping two neighbours is one edit, so cane and cnae are 1 apart. Letters once swapped can't be
// split by a later insertion, which is why ca and abc are 3 apart and not 2.
TEST(EditDistance, CountsInsertionsRemovalsReplacementsAndSwaps) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {
        {"", "", 0},         {"cnae", "cnae", 0},  {"CNAE", "cnae", 0},  // case does not count
        {"cane", "cnae", 1}, {"rnu", "run", 1},    {"databse", "database", 1},
        {"lst", "list", 1},  {"cnaex", "cnae", 1}, {"abc", "xyz", 3},
        {"", "run", 3},      {"ca", "abc", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(funcoes::editDistance(c.a, c.b), c.distance);
        EXPECT_EQ(funcoes::editDistance(c.b, c.a), c.distance);
    }
}

// The answer keeps the spelling of the list, whatever was typed: CNEA gives cnae.
TEST(ClosestName, OffersOnlyANameATypingSlipAway) {
    const std::vector<std::string> names{"cnae", "cnaexservicos", "Secoes",   "run",
                                         "list", "--database",    "--dry-run"};
    struct Case {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"cane", "cnae"},
        {"CNEA", "cnae"},
        {"rnu", "run"},
        {"lis", "list"},
        {"--databse", "--database"},
        {"--dryrun", "--dry-run"},
        {"cnaexservico", "cnaexservicos"},
        {"secoe", "Secoes"},
        {"cnae", ""},  // the name itself is no suggestion
        {"xyz", ""},   // nothing close
        {"ru", "run"},
        {"--db", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(funcoes::closestName(c.typed, names), c.expected);
    }
}

}  // namespace
