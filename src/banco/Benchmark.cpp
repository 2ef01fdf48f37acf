/*
 * Runs statements at two extremes of cost, for measurement. LegacyExecutor bypasses the statement
 * cache and gives each call a transaction of its own: execute commits it before returning, while
 * open leaves transaction and statement in the result, whose cursor still needs them. executeBare
 * does the reverse, using the cached statement and the transaction its caller has already started.
 */
#include "banco/Benchmark.h"

#include "banco/Attachment.h"
#include "banco/DatabaseError.h"
#include "banco/Lote.h"
#include "banco/Result.h"

namespace banco {

using fb::Ref;
using fb::Status;

void LegacyExecutor::execute(const std::string& sql, const std::vector<Param>& params,
                             const std::shared_ptr<detail::AffectedSlot>& count, bool) {
    auto& attachment = conexao_.attachment();
    auto own = attachment.startOwnTransaction();
    Status status;
    auto prepared = detail::StatementCache::prepareUncached(attachment.get(), own.get(), sql);
    std::vector<unsigned char> input;
    const auto* layout = detail::bindParameters(*prepared, params, input);
    // A statement with output columns needs a buffer for its row, which is then discarded; without
    // columns the empty buffer makes the call below pass null for both output arguments.
    std::vector<unsigned char> output(prepared->columns.empty() ? 0 : prepared->outputLength);
    attachment.runWaitingForLocks([&] {
        prepared->statement->execute(&status, own.get(), layout ? layout->metadata.get() : nullptr,
                                     layout ? input.data() : nullptr,
                                     output.empty() ? nullptr : prepared->outputMetadata.get(),
                                     output.empty() ? nullptr : output.data());
    });
    // The count is asked of the statement, so it must be read before the reset below lets the
    // statement go.
    count->count = prepared->statement->getAffectedRecords(&status);
    count->pending = false;
    prepared.reset();
    own.commit();
    attachment.countCommit();
    attachment.countStatements(1);
}

void LegacyExecutor::open(const std::string& sql, const std::vector<Param>& params,
                          detail::ResultState& result) {
    auto& attachment = conexao_.attachment();
    // The result owns the transaction and the prepared statement; its plain pointers only refer to
    // them, so nothing is committed here.
    result.ownTransaction = attachment.startOwnTransaction();
    result.transaction = result.ownTransaction.get();
    result.ownPrepared = detail::StatementCache::prepareUncached(attachment.get(), result.transaction, sql);
    result.prepared = result.ownPrepared.get();
    detail::openCursor(attachment, params, result);
    attachment.countStatements(1);
}

void executeBare(Conexao& conexao, const std::string& sql, const std::vector<Param>& params, bool opens) {
    auto& attachment = conexao.attachment();
    auto* transaction = attachment.transaction();
    if (!transaction) throw DatabaseError("executeBare precisa de uma transação");
    Status status;
    auto& prepared = attachment.cache().prepare(attachment.get(), transaction, sql);
    // Kept per thread, so repeated calls reuse the capacity already allocated.
    thread_local std::vector<unsigned char> input;
    thread_local std::vector<unsigned char> output;
    const auto* layout = detail::bindParameters(prepared, params, input);
    output.resize(prepared.outputLength);
    if (opens) {
        Ref<Firebird::IResultSet> cursor(prepared.statement->openCursor(
            &status, transaction, layout ? layout->metadata.get() : nullptr, layout ? input.data() : nullptr,
            prepared.outputMetadata.get(), 0));
        cursor->fetchNext(&status, output.data());
        cursor->close(&status);
        // A successful close already frees the Firebird cursor, so the Ref gives it up instead of
        // releasing it twice.
        cursor.release();
    } else {
        const bool returnsRow = !prepared.columns.empty();
        prepared.statement->execute(
            &status, transaction, layout ? layout->metadata.get() : nullptr, layout ? input.data() : nullptr,
            returnsRow ? prepared.outputMetadata.get() : nullptr, returnsRow ? output.data() : nullptr);
    }
}

}  // namespace banco
