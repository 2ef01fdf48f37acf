/*
 * Prepares SQL texts on an attachment and keeps the results, so that a text seen again costs a map
 * lookup. A new text goes through prepareUncached(), which records its columns and decides whether
 * it can join a batch; prepare() then attaches the capture data of a batchable one and stores it.
 * Blocks are kept in a second map whose keys point at the stored statements, so the two maps must
 * be emptied together. Statements stay until clear(), while blocks have a limit.
 */
#include "banco/StatementCache.h"

#include "banco/Captura.h"

#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"

namespace banco::detail {

using fb::Status;

namespace {

// Prepared blocks kept per attachment (one per sequence of statement texts).
constexpr std::size_t kMaxPreparedBlocks = 64;

}  // namespace

std::unique_ptr<PreparedStatement> StatementCache::prepareUncached(Firebird::IAttachment* attachment,
                                                                   Firebird::ITransaction* transaction,
                                                                   const std::string& sql) {
    Status status;
    auto prepared = std::make_unique<PreparedStatement>();
    prepared->text = sql;
    // The text travels in the connection's character set, like the values bound to it.
    const std::string text = funcoes::ToWin1252(sql);
    // The length 0 tells the library to read the text up to its terminating null.
    prepared->statement.reset(attachment->prepare(&status, transaction, 0, text.c_str(), 3,
                                                  Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    prepared->type = prepared->statement->getType(&status);
    prepared->inputMetadata.reset(prepared->statement->getInputMetadata(&status));
    prepared->outputMetadata.reset(prepared->statement->getOutputMetadata(&status));
    prepared->inputCount = prepared->inputMetadata->getCount(&status);

    auto* output = prepared->outputMetadata.get();
    const unsigned count = output->getCount(&status);
    prepared->outputLength = output->getMessageLength(&status);
    for (unsigned i = 0; i < count; ++i) {
        Column column;
        column.name = funcoes::UpperCaseAscii(output->getAlias(&status, i));
        // The lowest bit of a Firebird type code says that the column may be null. Clearing it
        // leaves one code per type: 497 and 496 both become 496.
        column.type = output->getType(&status, i) & ~1u;
        column.subType = output->getSubType(&status, i);
        column.length = output->getLength(&status, i);
        column.scale = output->getScale(&status, i);
        column.charSet = output->getCharSet(&status, i);
        column.offset = output->getOffset(&status, i);
        column.nullOffset = output->getNullOffset(&status, i);
        prepared->columns.push_back(std::move(column));
    }

    // An insert, update or delete that returns nothing can wait for a batch: inside a block its
    // parameters become variables of the types the server described for them.
    const bool writes = prepared->type == isc_info_sql_stmt_insert ||
                        prepared->type == isc_info_sql_stmt_update ||
                        prepared->type == isc_info_sql_stmt_delete;
    // A write with a RETURNING clause has output columns, so it stays out of batches.
    if (writes && count == 0) {
        const auto markers = parameterMarkers(sql);
        // The markers found in the text must agree in number with the parameters the server
        // counted: VALUES (?, ?) needs an inputCount of 2. Otherwise the statement remains usable
        // but not batchable.
        if (markers.size() == prepared->inputCount &&
            declaredTypes(prepared->inputMetadata.get(), prepared->inputCount, prepared->blockTypes)) {
            // The text between the markers: in a block, each marker becomes a variable.
            prepared->blockPieces = piecesBetween(sql, markers);
            prepared->batchable = true;
        }
    }
    return prepared;
}

PreparedStatement& StatementCache::prepare(Firebird::IAttachment* attachment,
                                           Firebird::ITransaction* transaction, const std::string& sql) {
    if (auto* found = find(sql)) return *found;
    auto prepared = prepareUncached(attachment, transaction, sql);
    // Runs before the statement is stored: if it throws, the text stays uncached and the next call
    // prepares it again.
    if (prepared->batchable) prepared->captura = capturaDe(*this, attachment, transaction, sql);
    return *statements_.emplace(sql, std::move(prepared)).first->second;
}

// Matches the exact text: a difference in case or spacing makes another entry.
PreparedStatement* StatementCache::find(const std::string& sql) {
    const auto found = statements_.find(sql);
    return found == statements_.end() ? nullptr : found->second.get();
}

PreparedBlock* StatementCache::block(const BlockKey& shape) {
    const auto found = blocks_.find(shape);
    return found == blocks_.end() ? nullptr : &found->second;
}

PreparedBlock& StatementCache::keepBlock(const BlockKey& shape, PreparedBlock block) {
    // With 64 blocks held, the next call empties the whole map first, so a pointer or reference
    // from an earlier block() or keepBlock() must not be used after this one.
    if (blocks_.size() >= kMaxPreparedBlocks) blocks_.clear();
    return blocks_.emplace(shape, std::move(block)).first->second;
}

void StatementCache::clear() {
    tabelas.clear();
    consultaDeTabela.reset();
    // Block keys hold raw statement pointers, so they go before the statements they point at.
    blocks_.clear();
    statements_.clear();
}

}  // namespace banco::detail
