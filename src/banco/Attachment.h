#pragma once

// The connection/transaction part of Conexao: the attachment to the database, its one explicit
// transaction, the statements prepared on it, and how a statement waits for a locked record.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "banco/DatabaseError.h"
#include "banco/FbApi.h"
#include "banco/Settings.h"
#include "banco/StatementCache.h"

namespace banco::detail {

struct ResultState;

class Attachment {
  public:
    explicit Attachment(const ConnectionSettings& settings) : settings_(settings) {}
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    const ConnectionSettings& settings() const { return settings_; }
    bool connected() const { return static_cast<bool>(attachment_); }
    void connect();
    // Ends the attachment. An open transaction is lost with it: the server undoes it.
    void disconnect();
    // The attachment, connecting first.
    Firebird::IAttachment* get();
    // The attachment as it is (nullptr when not connected).
    Firebird::IAttachment* handle() const { return attachment_.get(); }

    bool inTransaction() const { return static_cast<bool>(transaction_); }
    Firebird::ITransaction* transaction() const { return transaction_.get(); }
    void startTransaction(int isolation);
    void commit();
    void rollback();
    // A transaction of its own, for a statement that runs outside the explicit one.
    fb::Transaction startOwnTransaction();
    // Runs a statement without parameters or results (SAVEPOINT ...) in the explicit transaction.
    void run(const std::string& sql);

    StatementCache& cache() { return cache_; }
    // Prepares (or finds) a statement text, in the explicit transaction or one of its own.
    PreparedStatement& prepare(const std::string& sql);

    // Runs a call that may meet a record locked by another connection. The statement waits for
    // it in short turns (kLockWaitTurn): after each it asks pedidoDeParada (a request to stop
    // ends the wait) and, after kLockWaitNotice, tells lockWaitObserver how long it has waited.
    // Past the settings' lock_timeout the wait fails with LockWaitEnded. When the other connection
    // commits its change of the record meanwhile, the statement is not run again: it fails with
    // UpdateConflict, naming `tables` (the tables it writes, as the message tells them).
    // With `oneTurn`, a statement that still meets the lock after its first turn fails with LockMet
    // instead of waiting on (a block of many units, which then runs unit by unit to wait in the
    // unit that meets the lock).
    void runWaitingForLocks(const std::function<void()>& statement, std::string_view tables = {},
                            bool oneTurn = false);
    static constexpr std::chrono::seconds kLockWaitTurn{1};
    static constexpr std::chrono::seconds kLockWaitNotice{3};

    // When `error` says that the connection to the server is gone, disconnects and throws
    // ConnectionLost naming the database; otherwise returns.
    void checkConnectionLost(const std::exception_ptr& error);

    // Results open on this attachment: their cursors end with their transaction.
    std::set<ResultState*> openResults;
    // Told when the explicit transaction is lost with the attachment.
    std::function<void()> transactionLost;
    PedidoDeParada pedidoDeParada;
    std::function<void(std::chrono::seconds waited)> lockWaitObserver;

    // What went through this connection object: statements executed or opened, commits (of the
    // explicit transaction and of statements' own).
    std::uint64_t statementCount = 0;
    std::uint64_t commitCount = 0;

  private:
    std::string transactionParameters(int isolation) const;

    const ConnectionSettings& settings_;
    fb::Ref<Firebird::IAttachment> attachment_;
    fb::Transaction transaction_;
    StatementCache cache_;
};

// Drops the open results that run in `transaction` (all of them for nullptr): their cursors end
// with it. The statement objects then read as closed.
void forgetResultsOf(Attachment& attachment, Firebird::ITransaction* transaction);

}  // namespace banco::detail
