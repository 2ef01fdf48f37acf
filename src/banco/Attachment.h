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

    // A run holds the attachment: while it does, a lost connection is never replaced behind its
    // back. Every request then fails with the loss, until the run lets the attachment go.
    void hold();
    void release();
    // The loss that ended the connection while held (none: nullptr).
    const std::exception_ptr& loss() const { return loss_; }

    // Results open on this attachment: their cursors end with their transaction.
    void resultOpened(ResultState* result) { openResults_.insert(result); }
    void resultClosed(ResultState* result) { openResults_.erase(result); }
    // Told when the explicit transaction is lost with the attachment.
    void setTransactionLost(std::function<void()> handler) { transactionLost_ = std::move(handler); }
    void setPedidoDeParada(PedidoDeParada pedido) { pedidoDeParada = std::move(pedido); }
    void setLockWaitObserver(std::function<void(std::chrono::seconds waited)> observer) {
        lockWaitObserver = std::move(observer);
    }

    // What went through this connection object: statements executed or opened, commits (of the
    // explicit transaction and of statements' own).
    std::uint64_t statementCount() const { return statementCount_; }
    std::uint64_t commitCount() const { return commitCount_; }
    void countStatements(std::uint64_t statements) { statementCount_ += statements; }
    void countCommit() { ++commitCount_; }

  private:
    friend void forgetResultsOf(Attachment& attachment, Firebird::ITransaction* transaction);

    std::string transactionParameters(int isolation) const;
    // After a connection lost while a commit was on its way (`prepared`: its first phase had
    // answered): what became of the transaction numbered `transaction` of the attachment numbered
    // `attachment`, found out on a connection of its own.
    ConnectionLost::Commit findOutCommit(std::int64_t transaction, std::int64_t attachment, bool prepared);
    std::int64_t transactionNumber();
    std::int64_t attachmentNumber();

    const ConnectionSettings& settings_;
    fb::Ref<Firebird::IAttachment> attachment_;
    fb::Transaction transaction_;
    StatementCache cache_;
    std::set<ResultState*> openResults_;
    std::function<void()> transactionLost_;
    bool held_ = false;
    std::exception_ptr loss_;
    PedidoDeParada pedidoDeParada;
    std::function<void(std::chrono::seconds waited)> lockWaitObserver;
    std::uint64_t statementCount_ = 0;
    std::uint64_t commitCount_ = 0;
    std::int64_t attachmentNumber_ = 0;  // read once per attachment, at its first commit
};

// Drops the open results that run in `transaction` (all of them for nullptr): their cursors end
// with it. The statement objects then read as closed.
void forgetResultsOf(Attachment& attachment, Firebird::ITransaction* transaction);

}  // namespace banco::detail
