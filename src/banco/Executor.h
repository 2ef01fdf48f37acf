#pragma once

#include <memory>
#include <string>
#include <vector>

#include "banco/Value.h"

namespace banco {

namespace detail {
struct AffectedSlot;
struct ResultState;
}  // namespace detail

// How the statements of the statement objects reach the server. The connection's own executor
// (its units of work) lets writes wait for a batch and runs the rest in the current transaction;
// the benchmark installs others (the original program's cost model, a trace of every statement).
class Executor {
  public:
    virtual ~Executor() = default;
    // Runs a statement that returns no rows. The rows it changed land in `count` at once, or when
    // its batch is sent (count->pending until then); `mayWait`: it may wait for a batch.
    virtual void execute(const std::string& sql, const std::vector<Param>& params,
                         const std::shared_ptr<detail::AffectedSlot>& count, bool mayWait) = 0;
    // Opens a statement that returns rows: `result` is then on its first row.
    virtual void open(const std::string& sql, const std::vector<Param>& params,
                      detail::ResultState& result) = 0;
    // Opens `draw`, a select of one value (a key drawn from a generator), and runs `sql` with that
    // value before `rest`. As it stands here the two run one after the other; an executor may send
    // them together, in the same order, as the value is used by `sql` alone.
    virtual void executeWithDrawnKey(const std::string& draw, const std::string& sql,
                                     const std::vector<Param>& rest,
                                     const std::shared_ptr<detail::AffectedSlot>& count, bool mayWait);
};

}  // namespace banco
