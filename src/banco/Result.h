#pragma once

// The result of a statement that returns rows, as a statement object holds it.

#include <memory>
#include <vector>

#include "banco/FbApi.h"
#include "banco/Prepared.h"
#include "banco/Value.h"

namespace banco::detail {

class Attachment;

struct ResultState {
    Attachment* attachment = nullptr;
    PreparedStatement* prepared = nullptr;
    std::unique_ptr<PreparedStatement> ownPrepared;  // prepared for this result alone
    fb::Transaction ownTransaction;                  // outside a transaction, a result runs in one of its own
    fb::Ref<Firebird::IResultSet> cursor;
    Firebird::ITransaction* transaction = nullptr;
    std::vector<unsigned char> row;
    std::vector<unsigned char> spare;  // the next row is fetched here, so the last one stays readable
    bool open = false;
    bool hasRow = false;
    bool eof = true;
    // A result served from answers read ahead: its rows, and the next one to give.
    bool inMemory = false;
    std::vector<std::vector<unsigned char>> memory;
    std::size_t next = 0;
};

// Opens `result.prepared` in `result.transaction` with its values bound, waiting for a locked
// record as every statement does, and fetches its first row.
void openCursor(Attachment& attachment, const std::vector<Param>& params, ResultState& result);

}  // namespace banco::detail
