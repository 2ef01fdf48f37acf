#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banco/DatabaseError.h"
#include "banco/Settings.h"
#include "banco/Transacao.h"
#include "banco/Value.h"
#include "funcoes/Regional.h"

namespace banco {

namespace detail {
struct ConnectionState;
struct QueuedStatement;
}  // namespace detail

// A statement that waited for a record locked by another connection and was given up: it waited
// longer than lock_timeout, or the run was asked to stop meanwhile. The statement did nothing.
class LockWaitEnded : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// ... given up because the run was asked to stop (Ctrl-C, SIGTERM, SIGHUP) while it waited.
class LockWaitInterrupted : public LockWaitEnded {
  public:
    LockWaitInterrupted(int signal, const std::string& message) : LockWaitEnded(message), signal_(signal) {}
    int signal() const { return signal_; }

  private:
    int signal_;
};

// The one connection to the product database. It connects on the first statement and stays
// connected until destroyed. Outside a transaction each statement commits on its own; inside
// one, every statement of every statement object runs in it.
//
// Statement texts are prepared once per connection and reused: the cache is keyed by the text.
//
// A statement that meets a record locked by another connection waits for it, as long as the other
// connection holds it, or up to the lock_timeout of the settings. It waits in short turns: after
// each it looks for a request to stop the run (which ends the wait), and after the first few
// seconds it tells lockWaitObserver how long it has waited, so that a run never waits in silence.
//
// Inside a transaction, inserts, updates and deletes that return nothing wait in a queue and go to
// the server together, as one EXECUTE BLOCK, when a result is needed: before any select, before a
// statement that cannot wait, when the affected rows of a queued statement are asked for, at the
// end of a unit and before a commit. A failing batch is undone whole and its statements run one by
// one, so that the error is the failing statement's own.
//
// A unit that sent nothing before its end may leave its statements queued (endUnit(true)), so that
// the statements of many rows reach the server in one batch. They go before any request of a later
// unit (in a batch of their own, ahead of that unit's savepoint), when the queue is full and before
// a commit. When a batch that holds such units fails, its units run again one at a time, each under
// a savepoint: the units before the failing one stay, the failing unit and the ones after it are
// undone, and the failure is kept (deferredFailure) with the failing unit's tag, so that the caller
// can tell which row failed even when the failure surfaced during a later row.
class Conexao {
  public:
    explicit Conexao(ConnectionSettings settings = {});
    ~Conexao();
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    const ConnectionSettings& settings() const { return settings_; }
    // Takes effect at the next connection; disconnects first.
    void setSettings(ConnectionSettings settings);

    bool connected() const;
    void connect();     // done by the first statement; explicit for callers that want to fail early
    void disconnect();  // rolls back an open transaction

    // Transactions with the shared descriptor.
    bool inTransaction() const;
    void startTransaction(const TTransactionDesc& descriptor);
    void commit();
    void rollback();

    // The next statement that finds no transaction starts one with this descriptor (instead of
    // committing on its own), so that a unit of work that runs no statement costs nothing.
    void startTransactionOnDemand(const TTransactionDesc& descriptor);
    void cancelTransactionOnDemand();

    // A unit of work inside the open transaction (a workbook row): undone alone when it fails. Its
    // savepoint is taken only when the unit sends something to the server before its end, and
    // never when the unit began the transaction (undoing it is then a rollback).
    // `tag` (above 0) names the unit in a DeferredFailure and to deferredRowsObserver.
    void beginUnit(std::uint64_t tag = 0);
    // Sends what the unit queued; on an error the unit stays open, for undoUnit. With `mayWait`, a
    // unit that sent nothing before its end leaves its statements queued instead (see above).
    void endUnit(bool mayWait = false);
    void undoUnit();  // undoes what the unit did (what it queued is sent first, then undone too)
    bool inUnit() const { return unitOpen_; }

    // Sends the queued statements now.
    void flush();
    std::size_t queuedCount() const;

    // A unit whose statements waited past its end and failed in a later batch: its tag and the
    // error (the failing statement's). Kept until cleared, even when the error itself was caught.
    struct DeferredFailure {
        std::uint64_t tag = 0;
        std::exception_ptr error;
    };
    const std::optional<DeferredFailure>& deferredFailure() const { return deferredFailure_; }
    void clearDeferredFailure() { deferredFailure_.reset(); }
    // Told the rows each statement of a unit that waited past its end changed, when its batch is sent.
    std::function<void(std::uint64_t tag, std::uint64_t rows)> deferredRowsObserver;

    // Savepoints inside the open transaction (a unit that can be undone without ending it).
    void savepoint(std::string_view name);
    void releaseSavepoint(std::string_view name);
    void rollbackToSavepoint(std::string_view name);

    // When `error` says that the connection to the server is gone (the server stopped, the
    // network failed), forgets the connection, so that the next statement connects again, and
    // throws an error that says so and names the database. Otherwise returns.
    void checkConnectionLost(const std::exception_ptr& error);

    // Prepares a statement text without running it: a misspelt table or column fails here.
    void prepareOnly(const std::string& sql);

    // Draws from a generator: "select cast(gen_id(NAME, increment) as integer) ... from RDB$DATABASE".
    // The name must be a plain identifier.
    std::int64_t generatorValue(std::string_view generator, int increment = 1);

    // Statements executed or opened since the connection object was created, and of them the
    // ones executed (statements that return no rows: inserts, updates, deletes).
    std::uint64_t statementCount() const { return statementCount_; }
    std::uint64_t executeCount() const { return executeCount_; }
    // Rows inserted, updated or deleted by the statements executed since then (rowsAffected summed).
    std::uint64_t affectedRowCount() const { return affectedRowCount_; }
    // Number of distinct statement texts prepared on the current connection.
    std::size_t preparedCount() const;
    // Commits made since the connection object was created (a statement's own included), and
    // batches sent.
    std::uint64_t commitCount() const { return commitCount_; }
    std::uint64_t batchCount() const { return batchCount_; }
    // Transactions that ended undone because the connection closed (or was lost) while they were open.
    std::uint64_t lostTransactionCount() const { return lostTransactions_; }

    // The cost model of the original program, for the benchmark only: every statement prepared at
    // each execution and committed on its own (units then commit nothing).
    void setLegacy(bool legacy);
    bool legacy() const { return legacy_; }
    // Queued statements (on by default); off, every statement goes at once.
    void setBatching(bool batching);
    bool batching() const { return batching_; }
    // Sees every statement executed (opens = false) or opened, with its values, as it is issued.
    using Trace = std::function<void(const std::string& sql, const std::vector<Param>& params, bool opens)>;
    void setTrace(Trace trace) { trace_ = std::move(trace); }
    // The least a statement can cost, for the benchmark's floor: the text prepared once, the values
    // bound, executed in the open transaction (a select opened and its first row fetched), no
    // count of affected rows asked for.
    void executeBare(const std::string& sql, const std::vector<Param>& params, bool opens);

    // Number and date texts read from results follow these settings.
    funcoes::RegionalSettings regional = funcoes::brasil();

    // Told how long the current statement has waited for a record another connection holds.
    std::function<void(std::chrono::seconds waited)> lockWaitObserver;
    // The turn of a lock wait, and the wait after which lockWaitObserver hears of it.
    static constexpr std::chrono::seconds kLockWaitTurn{1};
    static constexpr std::chrono::seconds kLockWaitNotice{3};

  private:
    friend class Query;
    friend class CachedInsert;
    detail::ConnectionState& state();

    ConnectionSettings settings_;
    std::unique_ptr<detail::ConnectionState> state_;
    // Starts the on-demand transaction, if one is pending; returns the current transaction state.
    void ensureTransaction();
    // Runs one statement (a call that may meet a locked record), waiting as the class comment says.
    void runWaitingForLocks(const std::function<void()>& statement);
    // The parameters of every transaction this connection starts.
    std::string transactionParameters(int isolation) const;
    // Before a request that may write reaches the server inside a unit: its savepoint, if due.
    void protectUnit();
    // Sends the whole queue; sends the statements of the units that ended; sends the first `count`.
    void sendQueue();
    void sendDeferred();
    void sendQueued(std::size_t count);
    // Inside sendQueued: `ended` is how many of the statements sent belong to units that ended.
    void runAlone(const detail::QueuedStatement& queued, bool ofEndedUnit);
    void runBlock(std::size_t count, std::size_t ended);
    void applyUnitByUnit(std::size_t count, std::size_t ended);
    void runDiagnostic(std::size_t count);
    void counted(const detail::QueuedStatement& queued, std::uint64_t rows, bool ofEndedUnit);
    void dropSent(std::size_t count);
    void dropQueue();
    // A statement queued into a full queue: the units that ended go first, then, if needed, the rest.
    void makeRoom();

    std::uint64_t statementCount_ = 0;
    std::uint64_t executeCount_ = 0;
    std::uint64_t affectedRowCount_ = 0;
    std::uint64_t commitCount_ = 0;
    std::uint64_t batchCount_ = 0;
    std::uint64_t lostTransactions_ = 0;
    std::uint64_t ticket_ = 0;
    std::optional<TTransactionDesc> onDemand_;
    bool legacy_ = false;
    bool batching_ = true;
    bool unitOpen_ = false;
    bool unitSentWrites_ = false;  // the unit sent a request that may write before its end
    std::uint64_t unitTag_ = 0;
    std::size_t deferredCount_ = 0;  // queued statements, at the front, of units that ended
    std::optional<DeferredFailure> deferredFailure_;
    bool unitSavepoint_ = false;
    bool unitBeganTransaction_ = false;
    Trace trace_;
};

// Creates a new database file from the built-in schema script (dialect 3, WIN1252) with the
// embedded engine. Refuses to overwrite an existing file. Forced writes off suits throw-away
// test databases only.
void createDatabase(const std::filesystem::path& path, bool forcedWrites = true);

// The built-in schema script, split into its statements.
std::vector<std::string> schemaStatements();
std::vector<std::string> splitStatements(std::string_view script);

}  // namespace banco
