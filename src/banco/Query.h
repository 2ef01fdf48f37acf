#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Value.h"
#include "funcoes/Amount.h"

namespace banco {

namespace detail {
struct ResultState;
struct RowReader;
struct AffectedSlot;
}  // namespace detail

// The rows a statement changed, to be read when they are needed: a statement still waiting in the
// batch is sent then, with the rest of its batch.
class RowCount {
  public:
    std::uint64_t value() const;

  private:
    friend class Query;
    Conexao* conexao_ = nullptr;
    std::shared_ptr<detail::AffectedSlot> slot_;  // while the statement waits
    std::uint64_t known_ = 0;
};

// A statement object (QVerifica, QAuxiliar): close, replace the text, then execute (no rows) or
// open (rows). Every value is bound to a "?" marker as a typed parameter. A result is read forward
// only; columns are found by name without regard to case.
class Query {
  public:
    explicit Query(Conexao& conexao);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Discards any open result (and, outside a transaction, ends the result's own transaction).
    void close();
    void setSql(std::string text);
    const std::string& sql() const { return sql_; }

    void execute(const std::vector<Param>& params = {});
    void open(const std::vector<Param>& params = {});

    // The whole cycle in one call: close, replace the text, execute or open.
    void execute(std::string text, const std::vector<Param>& params) {
        close();
        setSql(std::move(text));
        execute(params);
    }
    void open(std::string text, const std::vector<Param>& params) {
        close();
        setSql(std::move(text));
        open(params);
    }

    // Opens `draw`, a select of one value (a key drawn from a generator), and executes `text` with
    // that value first and then `rest`: the two may wait in the batch together.
    void executeWithDrawnKey(std::string draw, std::string text, const std::vector<Param>& rest);

    // Rows the last executed statement inserted, updated or deleted (a statement waiting in the
    // batch is sent with it first).
    std::uint64_t rowsAffected() const;
    // The same, read later: the statement may go on waiting in the batch until then. The count goes
    // with the RowCount; this object's next statement has a count of its own.
    RowCount rowCount();
    // Every statement runs at once, never waiting for a batch (so that a refused one is known,
    // and can be reported, on its own).
    void setImmediate(bool immediate) { immediate_ = immediate; }

    bool active() const;
    bool isEmpty() const;  // no row at all
    bool eof() const;      // moved past the last row (true at once for an empty result)
    void next();

    bool isNull(std::string_view column) const;
    // Null reads as "" / 0 / 0. CHAR columns keep their trailing blanks up to the declared length.
    std::string asString(std::string_view column) const;
    std::int64_t asInteger(std::string_view column) const;
    funcoes::Amount asAmount(std::string_view column) const;

  private:
    detail::RowReader rowReader() const;

    Conexao& conexao_;
    std::string sql_;
    std::unique_ptr<detail::ResultState> state_;
    std::shared_ptr<detail::AffectedSlot> count_;  // the count of its last executed statement
    bool immediate_ = false;
};

}  // namespace banco
