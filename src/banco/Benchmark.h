#pragma once

// Executors that only the benchmark and the tests install: the original program's cost model, a
// trace of every statement, and the least a statement can cost.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Executor.h"
#include "banco/Value.h"

namespace banco {

// The cost model of the original program: every statement prepared at each execution and
// committed on its own (units of work then commit nothing).
class LegacyExecutor : public Executor {
  public:
    explicit LegacyExecutor(Conexao& conexao) : conexao_(conexao) {}
    void execute(const std::string& sql, const std::vector<Param>& params,
                 const std::shared_ptr<detail::AffectedSlot>& count, bool mayWait) override;
    void open(const std::string& sql, const std::vector<Param>& params, detail::ResultState& result) override;

  private:
    Conexao& conexao_;
};

// Sees every statement executed (opens = false) or opened, with its values, as it is issued, and
// hands it on.
class TracingExecutor : public Executor {
  public:
    using Trace = std::function<void(const std::string& sql, const std::vector<Param>& params, bool opens)>;
    TracingExecutor(Executor& next, Trace trace) : next_(next), trace_(std::move(trace)) {}
    void execute(const std::string& sql, const std::vector<Param>& params,
                 const std::shared_ptr<detail::AffectedSlot>& count, bool mayWait) override {
        trace_(sql, params, false);
        next_.execute(sql, params, count, mayWait);
    }
    void open(const std::string& sql, const std::vector<Param>& params,
              detail::ResultState& result) override {
        trace_(sql, params, true);
        next_.open(sql, params, result);
    }

  private:
    Executor& next_;
    Trace trace_;
};

// The least a statement can cost, for the benchmark's floor: the text prepared once, the values
// bound, executed in the open transaction (a select opened and its first row fetched), no count
// of changed rows asked for.
void executeBare(Conexao& conexao, const std::string& sql, const std::vector<Param>& params, bool opens);

}  // namespace banco
