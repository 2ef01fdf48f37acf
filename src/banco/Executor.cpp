/*
 * Draws a key with one select, then runs a second statement with that key as its first parameter,
 * both through the executor's own open and execute.
 */
#include "banco/Executor.h"

#include "banco/Prepared.h"
#include "banco/Result.h"

namespace banco {

void Executor::executeWithDrawnKey(const std::string& draw, const std::string& sql,
                                   const std::vector<Param>& rest,
                                   const std::shared_ptr<detail::AffectedSlot>& count, bool mayWait) {
    std::int64_t value = 0;
    {
        detail::ResultState result;
        open(draw, {}, result);
        const detail::RowReader reader{result.row, nullptr, result.transaction, funcoes::brasil()};
        if (result.hasRow) value = detail::columnInteger(reader, result.prepared->columns.front());
        // Closed before the commit below, which would otherwise end the cursor under its owner.
        if (result.cursor) {
            fb::Status status;
            result.cursor->close(&status);
            result.cursor.release();  // close releases the interface
        }
        result.ownTransaction.commit();
    }
    // The key comes first: 7 with a rest of A and B binds as 7, A, B.
    std::vector<Param> params{value};
    params.insert(params.end(), rest.begin(), rest.end());
    execute(sql, params, count, mayWait);
}

}  // namespace banco
