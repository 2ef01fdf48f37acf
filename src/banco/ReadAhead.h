#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "banco/Value.h"

namespace Firebird {
class ITransaction;
}

namespace banco {

namespace detail {
class Attachment;
struct ResultState;
struct PreparedStatement;
}  // namespace detail

// A select that each row runs with its own key (its "?" markers), read ahead of the rows. What a
// write changes of its answers is read from the two texts (see effectOn).
struct Lookup {
    std::string sql;
};

// Answers of lookups read ahead of the rows: the answers for the keys of many rows come from the
// server in one request, an EXECUTE BLOCK that runs the lookup's own text once per key. A select
// that a row then runs with a key whose answer is held is served from here, with no request. Every
// write a run issues is shown to written() as it is issued (waiting in the batch or not): an answer
// the write may change is dropped, so that a later row reads it again, from the database, and an
// answer served is always the one the database would give at that point of the run.
class ReadAhead {
  public:
    explicit ReadAhead(detail::Attachment& attachment);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The lookups of a run; the answers held before are forgotten. None: reading ahead stops.
    void declare(const std::vector<Lookup>& lookups);
    bool active() const { return !lookups_.empty(); }
    // The texts of the lookups declared.
    std::vector<std::string> lookups() const;

    // Asks for the answer of the lookup whose text is `sql` for `key`; fetch() brings every answer
    // asked for and not held, in as few requests as the engine's limits allow. What waits in the
    // batch must have been sent first, so that the answers see it.
    void want(const std::string& sql, const std::vector<Param>& key);
    void fetch();

    // The first row of a held answer, column by column as text (regional settings are not needed:
    // codes and names); none when the answer is not held or has no row.
    std::vector<std::string> firstRow(const std::string& sql, const std::vector<Param>& key);

    // A select a unit runs: true when its answer was served from what is held.
    bool serve(const std::string& sql, const std::vector<Param>& params, detail::ResultState& result);
    // A write a unit issues: drops the answers it may change.
    void written(const std::string& sql, const std::vector<Param>& params);

    // Requests sent and answers served since the connection object was created.
    std::uint64_t requests() const { return requests_; }
    std::uint64_t served() const { return served_; }

  private:
    struct Held;
    struct State;
    struct Part;
    State* find(const std::string& sql);
    void describe(State& state, const detail::PreparedStatement& lookup);
    detail::PreparedStatement* block(std::span<const Part> parts, Firebird::ITransaction* transaction);
    void ask(std::span<const Part> parts, Firebird::ITransaction* transaction);

    detail::Attachment& attachment_;
    std::vector<std::unique_ptr<State>> lookups_;
    std::unordered_map<std::string, State*> bySql_;
    // The blocks prepared, by their lookups and the keys each has room for.
    using BlockKey = std::vector<std::pair<const State*, std::size_t>>;
    std::map<BlockKey, std::unique_ptr<detail::PreparedStatement>> blocks_;
    std::uint64_t requests_ = 0;
    std::uint64_t served_ = 0;
};

// A value bound to a statement as text, with its kind ("A:95,5" for an amount, "I:3" for an integer,
// "E:1.25" for a decimal, "T:abc" for a text): what a refused write's values are told by (see
// DatabaseError::failedValues), so that the cell that gave one can be found.
std::string valueText(const Param& value);
std::vector<std::string> valueTexts(const std::vector<Param>& values);

// How a lookup's parameter compares its key, by the type the database gives it.
enum class KeyKind { Integer, Text, Other };
KeyKind keyKindOf(const std::string& declaredType);

// The text of a key as answers are held by it: the value each parameter compares, converted to
// its type as the database converts it (the text "02021" and the integer 2021 for an integer; the
// integer 3 and the text "3 " for a text, without trailing blanks). None when a value cannot be
// compared so (a decimal, a text for a date): such a key is neither read ahead nor served, and a
// write with it drops every answer of its lookup.
std::optional<std::string> keyText(const std::vector<Param>& key, const std::vector<KeyKind>& kinds);

}  // namespace banco
