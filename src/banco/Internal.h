#pragma once

// Shared by the banco sources only: the prepared-statement cache and the state behind Conexao.

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "banco/FbApi.h"
#include "banco/Value.h"
#include "funcoes/Regional.h"

namespace banco::detail {

// One result column: where it lies in the output message and how to read it.
struct Column {
    std::string name;  // alias, upper case
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The input message for one combination of parameter types: rebuilt only when the types (or the
// text buckets) change, so a statement run once per row reuses it.
struct InputLayout {
    std::string signature;
    fb::Ref<Firebird::IMessageMetadata> metadata;
    std::vector<unsigned> offsets;
    std::vector<unsigned> nullOffsets;
    unsigned length = 0;
};

struct PreparedStatement {
    fb::Ref<Firebird::IStatement> statement;
    fb::Ref<Firebird::IMessageMetadata> inputMetadata;
    fb::Ref<Firebird::IMessageMetadata> outputMetadata;
    std::vector<Column> columns;
    unsigned outputLength = 0;
    unsigned inputCount = 0;
    InputLayout input;
};

struct QueryState;

struct ConnectionState {
    fb::Ref<Firebird::IAttachment> attachment;
    fb::Ref<Firebird::ITransaction> transaction;  // the explicit transaction, when one is open
    int isolation = 0;
    std::unordered_map<std::string, std::unique_ptr<PreparedStatement>> cache;
    std::set<QueryState*> openResults;  // closed when their transaction ends

    ~ConnectionState();
};

// Drops the open results that run in `transaction` (all of them for nullptr): their cursors end
// with it. The statement objects then read as closed.
void forgetResultsOf(ConnectionState& state, Firebird::ITransaction* transaction);

// Prepares (or finds in the cache) a statement text.
PreparedStatement& prepare(ConnectionState& state, Firebird::ITransaction* transaction,
                           const std::string& sql);

// Fills the input message for a parameter list; returns the metadata to pass with it.
Firebird::IMessageMetadata* bindParameters(PreparedStatement& prepared, const std::vector<Param>& params,
                                           std::vector<unsigned char>& buffer);

// Reads a column of a fetched row as text (regional settings), integer or amount.
struct RowReader {
    const std::vector<unsigned char>& buffer;
    Firebird::IAttachment* attachment;
    Firebird::ITransaction* transaction;
    const funcoes::RegionalSettings& regional;
};
bool columnIsNull(const RowReader& row, const Column& column);
std::string columnText(const RowReader& row, const Column& column);
std::int64_t columnInteger(const RowReader& row, const Column& column);
funcoes::Amount columnAmount(const RowReader& row, const Column& column);

}  // namespace banco::detail
