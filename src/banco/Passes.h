#pragma once

// What the blocks that loop share: the batch's block (Lote), a pass for each unit of work, and the
// read-ahead's (ReadAhead), a pass for each key. PSQL has no arrays, so each pass's values are
// parameters of their own, found by the pass's number in a tree of IFs; which loop a pass belongs to
// goes in the block's first value, a byte for each pass, so that a block's text depends only on how
// many passes each loop has room for, never on their order or their values.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "banco/Prepared.h"

namespace banco::detail {

// The passes a block has room for when it holds `passes` of one loop: a few sizes only (1, 2, 3,
// 4, 6, 8, 12, 16, 24 ...), so that blocks share a text and its preparing, each with room for at most
// half as many again as it holds.
std::size_t roomFor(std::size_t passes);

// Writes `leaf` for each pass of [first, last), chosen by `counter` in a tree of IFs: a pass's values
// are found in as many comparisons as the tree is deep.
void choosePass(std::string& body, const std::string& counter, std::size_t first, std::size_t last,
                const std::function<std::string(std::size_t)>& leaf);

// The declared type of the block's first value, with room for `passes` bytes.
std::string passOrderType(std::size_t passes);

// The block's first value as a part of its message: one byte for each pass (which loop it belongs
// to, from 1).
class PassOrder {
  public:
    MessagePart part(const std::vector<unsigned char>& passes);

  private:
    std::map<std::size_t, std::unique_ptr<InputLayout>> layouts_;  // by number of passes
    std::vector<unsigned char> message_;
};

// Which values of a loop's passes are bound alike in every pass (a row's key written by several of
// its statements): they go as one parameter a pass. The positions are the values of one pass in
// order; each group is numbered by its first position.
class SameValues {
  public:
    // One more pass: its values as bound (see boundValue), and each position's declared type. The
    // first pass groups equal values of equal types; each later one splits the groups it differs in.
    void add(const std::vector<std::string>& values, const std::vector<std::string>& types);
    std::size_t groups() const { return first_.size(); }
    std::size_t groupOf(std::size_t position) const { return groupOf_[position]; }
    std::size_t firstOf(std::size_t group) const { return first_[group]; }
    const std::vector<std::size_t>& grouping() const { return groupOf_; }

  private:
    std::vector<std::size_t> groupOf_, first_;
};

// A value as a message carries it, null flag and bytes: two values bound alike are equal.
std::string boundValue(const InputLayout& layout, unsigned field, const unsigned char* message);

// Messages of given layouts whose values are all null: the passes a block has room for and does not
// hold. Each stays valid until clear().
class NullMessages {
  public:
    const unsigned char* of(const InputLayout& layout);
    void clear() { messages_.clear(); }

  private:
    std::map<const InputLayout*, std::vector<unsigned char>> messages_;
};

}  // namespace banco::detail
