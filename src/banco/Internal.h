#pragma once

// Shared by the banco sources only: the prepared-statement cache and the state behind Conexao.

#include <cstdint>
#include <functional>
#include <map>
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

// The input message for one combination of parameter types: built once per combination (types
// and text buckets), so a statement run once per row reuses it.
struct InputLayout {
    std::string signature;
    fb::Ref<Firebird::IMessageMetadata> metadata;
    std::vector<unsigned> offsets;
    std::vector<unsigned> nullOffsets;
    std::vector<unsigned> sizes;  // bytes of each value in the message (a VARCHAR's length word included)
    unsigned length = 0;
};

struct PreparedStatement {
    std::string text;
    fb::Ref<Firebird::IStatement> statement;
    fb::Ref<Firebird::IMessageMetadata> inputMetadata;
    fb::Ref<Firebird::IMessageMetadata> outputMetadata;
    std::vector<Column> columns;
    unsigned outputLength = 0;
    unsigned inputCount = 0;
    unsigned type = 0;  // isc_info_sql_stmt_*
    // Layouts by signature; addresses stay valid while the statement is prepared.
    std::map<std::string, std::unique_ptr<InputLayout>, std::less<>> layouts;
    const InputLayout* lastLayout = nullptr;
    // An insert, update or delete without RETURNING: it can wait in the queue of a batch. Then
    // `blockPieces` is its text cut at the markers and `blockTypes` the declared type of each
    // parameter, for an EXECUTE BLOCK.
    bool batchable = false;
    std::vector<std::string> blockTypes;
    std::vector<std::string> blockPieces;
    // A select found to return more than one row: it is always read through a cursor.
    bool manyRows = false;
};

// Where the affected-row count of a queued statement lands when its batch is sent.
struct AffectedSlot {
    std::uint64_t ticket = 0;  // the statement whose count the query object waits for
    std::uint64_t count = 0;
    bool pending = false;
};

// A statement waiting to be sent in the next batch: its bound values are in the queue's buffer.
struct QueuedStatement {
    PreparedStatement* prepared = nullptr;
    const InputLayout* layout = nullptr;  // nullptr: no parameters
    std::size_t offset = 0;               // of its message in the queue's buffer
    std::shared_ptr<AffectedSlot> slot;
    std::uint64_t ticket = 0;
    std::uint64_t unit = 0;  // the tag of the unit of work that issued it (0: none)
};

// One EXECUTE BLOCK for a sequence of statement texts, with its input layouts by the sequence of
// the statements' layouts.
struct PreparedBlock {
    std::unique_ptr<PreparedStatement> prepared;
    std::map<std::vector<const InputLayout*>, std::unique_ptr<InputLayout>> layouts;
    std::vector<unsigned> resultOffsets;  // R0, R1...: the affected rows of each statement
};

struct QueryState;

struct ConnectionState {
    fb::Ref<Firebird::IAttachment> attachment;
    fb::Ref<Firebird::ITransaction> transaction;  // the explicit transaction, when one is open
    int isolation = 0;
    std::unordered_map<std::string, std::unique_ptr<PreparedStatement>> cache;
    std::set<QueryState*> openResults;  // closed when their transaction ends

    // The batch: statements whose results nobody has asked for yet, in order.
    std::vector<QueuedStatement> queue;
    std::vector<unsigned char> queueBuffer;
    std::size_t queueTextBytes = 0;
    std::size_t queueParameters = 0;
    std::map<std::vector<const PreparedStatement*>, PreparedBlock> blocks;
    std::vector<unsigned char> blockInput;
    std::vector<unsigned char> blockOutput;
    // At most this many statements in a block: lowered when a block names more tables than the
    // engine allows in one request.
    std::size_t blockStatementLimit = SIZE_MAX;

    ~ConnectionState();
};

// Drops the open results that run in `transaction` (all of them for nullptr): their cursors end
// with it. The statement objects then read as closed.
void forgetResultsOf(ConnectionState& state, Firebird::ITransaction* transaction);

// Prepares (or finds in the cache) a statement text.
PreparedStatement& prepare(ConnectionState& state, Firebird::ITransaction* transaction,
                           const std::string& sql);
// Prepares a statement text without the cache (the statement goes when the result does).
std::unique_ptr<PreparedStatement> prepareUncached(ConnectionState& state,
                                                   Firebird::ITransaction* transaction,
                                                   const std::string& sql);

// Queues a statement for the next batch, its values bound at once (a character the connection's
// character set lacks stops here).
void enqueue(ConnectionState& state, PreparedStatement& prepared, const std::vector<Param>& params,
             std::shared_ptr<AffectedSlot> slot, std::uint64_t ticket, std::uint64_t unit);
bool queueIsFull(const ConnectionState& state);

// Runs a statement without parameters or results (SAVEPOINT ...) in the open transaction.
void runInTransaction(ConnectionState& state, const std::string& sql);

// Fills the input message for a parameter list into `buffer` from `offset` on (the buffer grows to
// hold it); returns the layout used, nullptr for a statement without parameters.
const InputLayout* bindParameters(PreparedStatement& prepared, const std::vector<Param>& params,
                                  std::vector<unsigned char>& buffer, std::size_t offset = 0);

// The positions of the "?" markers of a statement text (outside quotes and comments).
std::vector<std::size_t> parameterMarkers(std::string_view sql);
// The SQL type of an input parameter as a declaration ("VARCHAR(20) CHARACTER SET WIN1252"), or
// empty when it has none that a block can declare.
std::string declaredType(Firebird::IMessageMetadata* metadata, unsigned index);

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
