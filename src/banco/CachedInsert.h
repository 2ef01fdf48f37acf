#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Value.h"

namespace banco {

// The cached insert chain: sqlDestino (the select), dspDestino (writes back), cdsDestino (the rows).
// The select gives the columns and the table; appended rows are written as inserts of the columns
// that were set. A row the database refuses is kept with its error for the caller to report, or,
// when its insert waited in the batch, told to the caller once the batch is sent.
class CachedInsert {
  public:
    struct Rejected {
        std::vector<std::pair<std::string, std::string>> values;  // column, value as text
        std::string error;
    };
    // Told of a row whose insert waited in the batch and that the database refused when the batch
    // was sent, after applyUpdates returned.
    using RefusedLater = std::function<void(const Rejected&)>;

    explicit CachedInsert(Conexao& conexao);
    ~CachedInsert();
    CachedInsert(const CachedInsert&) = delete;
    CachedInsert& operator=(const CachedInsert&) = delete;

    void close();  // discards every cached row, written or not
    void setCommandText(std::string select);
    void open();  // runs the select to learn the table and its columns
    bool active() const;

    void append();  // starts a new row
    void set(std::string_view column, Param value);
    void post();  // keeps the row being edited in the cache
    bool hasChanges() const;
    // Writes the pending rows as inserts in the connection's current transaction (or each on its
    // own outside one); returns the number of rows refused. maxErrors < 0: no limit.
    // With `later`, no limit and one row pending, inside a unit of work that has written nothing,
    // the row's insert waits in the batch with the next units' writes: should the database refuse
    // it, its unit alone is undone and `later` is told, while the run goes on (see
    // UnitsOfWork::mayBeRefusedAlone). Otherwise each insert runs at once.
    int applyUpdates(int maxErrors = -1, RefusedLater later = {});

    const std::string& table() const { return table_; }
    // Rows refused since the last close, with the database's message (not those told to `later`).
    const std::vector<Rejected>& rejected() const { return rejected_; }

  private:
    struct Row {
        std::vector<std::pair<std::string, Param>> values;
    };

    Conexao& conexao_;
    std::string select_;
    std::string table_;
    std::vector<std::string> columns_;
    std::vector<Row> pending_;
    std::unique_ptr<Row> editing_;
    std::vector<Rejected> rejected_;
    bool active_ = false;
};

}  // namespace banco
