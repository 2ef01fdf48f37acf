#pragma once

// The statements prepared on one attachment, by their text: each text is prepared once and reused.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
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

    // The EXECUTE BLOCK kept for a sequence of statements, if one is.
    // Each statement of the sequence, with the select that draws its first value, if it has one.
    using BlockKey = std::vector<std::pair<const PreparedStatement*, const PreparedStatement*>>;
    PreparedBlock* block(const BlockKey& sequence);
    PreparedBlock& keepBlock(const BlockKey& sequence, PreparedBlock block);

    std::size_t size() const { return statements_.size(); }
    // The tables written, as the catalogue describes them (read once per connection).
    std::map<std::string, std::shared_ptr<const Tabela>> tabelas;
    // The attachment is going: its statements go first.
    void clear();

  private:
    std::unordered_map<std::string, std::unique_ptr<PreparedStatement>> statements_;
    std::map<BlockKey, PreparedBlock> blocks_;
};

}  // namespace banco::detail
