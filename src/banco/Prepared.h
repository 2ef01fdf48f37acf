#pragma once

// Shared by the banco sources only: prepared statements, how values are bound to them and how
// their results are read.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "banco/FbApi.h"
#include "banco/Value.h"
#include "funcoes/Regional.h"

namespace banco::detail {

struct CapturaDaInstrucao;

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
    // Bytes of its value in a message (a VARCHAR's length word included).
    unsigned messageBytes() const { return type == SQL_VARYING ? length + 2 : length; }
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
    // How a batchable write gives back the rows it changes (nullptr: it does not).
    std::shared_ptr<const CapturaDaInstrucao> captura;
};

// One EXECUTE BLOCK for a sequence of statement texts, with its input layouts by the sequence of
// the statements' layouts.
struct PreparedBlock {
    std::unique_ptr<PreparedStatement> prepared;
    // By the layout and place of each value it takes.
    std::map<std::vector<std::pair<const InputLayout*, unsigned>>, std::unique_ptr<InputLayout>> layouts;
    unsigned countsOffset = 0;  // of RC: the changed rows of its statements, as a text
};

// Fills the input message for a parameter list into `buffer` from `offset` on (the buffer grows to
// hold it); returns the layout used, nullptr for a statement without parameters.
// One statement's values in a message made of many (a block's): as it bound them, its first value
// left out when `skipFirst` (a variable of the block takes its place).
struct MessagePart {
    const InputLayout* layout = nullptr;  // nullptr: no values
    const unsigned char* message = nullptr;
    bool skipFirst = false;
};
// The layout of a message holding the parts' values in order, each declared as its statement bound
// it: the server converts them to the types of `declared`, as it does for each statement on its
// own. Without values, a layout with no metadata.
std::unique_ptr<InputLayout> mergedLayout(Firebird::IMessageMetadata* declared,
                                          std::span<const MessagePart> parts);
// Copies the parts' values into `message`, laid out by `merged`.
void fillMerged(const InputLayout& merged, std::span<const MessagePart> parts,
                std::vector<unsigned char>& message);
// One value of a message made of chosen values of many: value `field` of `message`, laid out by
// `layout`.
struct MessageField {
    const InputLayout* layout = nullptr;
    unsigned field = 0;
    const unsigned char* message = nullptr;
};
std::unique_ptr<InputLayout> mergedLayout(Firebird::IMessageMetadata* declared,
                                          std::span<const MessageField> fields);
void fillMerged(const InputLayout& merged, std::span<const MessageField> fields,
                std::vector<unsigned char>& message);

const InputLayout* bindParameters(PreparedStatement& prepared, const std::vector<Param>& params,
                                  std::vector<unsigned char>& buffer, std::size_t offset = 0);

// The positions of the "?" markers of a statement text (outside quotes and comments).
std::vector<std::size_t> parameterMarkers(std::string_view sql);
// The SQL type of an input parameter as a declaration ("VARCHAR(20) CHARACTER SET WIN1252"), or
// empty when it has none that a block can declare.
std::string declaredType(Firebird::IMessageMetadata* metadata, unsigned index);
// The declarations of the first `count` values of `metadata`, into `types`; false when one has none.
bool declaredTypes(Firebird::IMessageMetadata* metadata, unsigned count, std::vector<std::string>& types);
// The texts between a statement's markers: one more than the markers.
std::vector<std::string> piecesBetween(const std::string& sql, const std::vector<std::size_t>& markers);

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
