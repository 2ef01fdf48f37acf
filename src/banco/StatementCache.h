#pragma once

// The statements prepared on one attachment, by their text: each text is prepared once and reused.

#include <compare>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "banco/Prepared.h"

namespace banco::detail {

struct Tabela;

class StatementCache {
  public:
    // Prepares (or finds) a statement text. A misspelt table or column fails here.
    PreparedStatement& prepare(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                               const std::string& sql);
    // The statement prepared for a text, if it is.
    PreparedStatement* find(const std::string& sql);
    // Prepares a statement text without keeping it.
    static std::unique_ptr<PreparedStatement> prepareUncached(Firebird::IAttachment* attachment,
                                                              Firebird::ITransaction* transaction,
                                                              const std::string& sql);

    // The EXECUTE BLOCK kept for a shape of block, if one is: the statements of each of its forms
    // of unit (each with the select that draws its first value, if it has one), and each form's
    // length and the passes it has room for, in turn. The order of the units is not in it: a block
    // reads it from its first value.
    struct BlockKey {
        std::vector<std::pair<const PreparedStatement*, const PreparedStatement*>> statements;
        std::vector<std::size_t> forms;
        auto operator<=>(const BlockKey&) const = default;
    };
    PreparedBlock* block(const BlockKey& shape);
    PreparedBlock& keepBlock(const BlockKey& shape, PreparedBlock block);

    std::size_t size() const { return statements_.size(); }
    std::size_t blockCount() const { return blocks_.size(); }
    // The tables written, as the catalogue describes them (read once per connection).
    std::map<std::string, std::shared_ptr<const Tabela>> tabelas;
    // The select that reads a table's description, prepared at the first table and kept apart from
    // the run's statements.
    std::unique_ptr<PreparedStatement> consultaDeTabela;
    // The attachment is going: its statements go first.
    void clear();

  private:
    std::unordered_map<std::string, std::unique_ptr<PreparedStatement>> statements_;
    std::map<BlockKey, PreparedBlock> blocks_;
};

}  // namespace banco::detail
