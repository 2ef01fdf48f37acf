#pragma once

// Shared by the banco sources only: prepared statements, how values are bound to them and how
// their results are read.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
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
};

// One EXECUTE BLOCK for a sequence of statement texts, with its input layouts by the sequence of
// the statements' layouts.
struct PreparedBlock {
    std::unique_ptr<PreparedStatement> prepared;
    std::map<std::vector<const InputLayout*>, std::unique_ptr<InputLayout>> layouts;
    unsigned countsOffset = 0;  // of RC: the changed rows of its statements, as a text
};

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
