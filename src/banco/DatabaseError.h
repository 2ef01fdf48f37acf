#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace banco {

// Any failure of the database or the client library. The message is the server's own text;
// the first ISC error code and the SQLSTATE are kept for callers that need to tell errors apart.
class DatabaseError : public std::runtime_error {
  public:
    explicit DatabaseError(const std::string& message, std::vector<long> iscCodes = {},
                           std::string sqlState = {})
        : std::runtime_error(message), iscCodes_(std::move(iscCodes)), sqlState_(std::move(sqlState)) {}

    // The first ISC code of the status (0 when there is none) and whether any line carries `code`.
    long iscCode() const { return iscCodes_.empty() ? 0 : iscCodes_.front(); }
    bool hasCode(long code) const {
        for (long item : iscCodes_)
            if (item == code) return true;
        return false;
    }
    const std::vector<long>& iscCodes() const { return iscCodes_; }
    const std::string& sqlState() const { return sqlState_; }

    // The write that failed, by the ticket it was issued with (0: not known, or not a write): a
    // write that waited in the batch fails after the row read more cells than it used.
    std::uint64_t failedWrite() const { return failedWrite_; }
    void setFailedWrite(std::uint64_t ticket) { failedWrite_ = ticket; }

    // The values of the failed write, each as valueText gives it (none: not known).
    const std::vector<std::string>& failedValues() const { return failedValues_; }
    void setFailedValues(std::vector<std::string> values) { failedValues_ = std::move(values); }

    // For a conflict over a record: the number of the other transaction that changed it (0: none).
    std::int64_t concurrentTransaction() const { return concurrentTransaction_; }
    void setConcurrentTransaction(std::int64_t number) { concurrentTransaction_ = number; }

  private:
    std::vector<long> iscCodes_;
    std::string sqlState_;
    std::uint64_t failedWrite_ = 0;
    std::int64_t concurrentTransaction_ = 0;
    std::vector<std::string> failedValues_;
};

// The connection to the server is gone (the server stopped, the network failed): whatever was not
// committed is not written. During a run nothing connects again until the run has ended; outside
// one, the next statement connects again. The message names the database.
class ConnectionLost : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;

    // What became of the commit that was on its way when the connection went.
    enum class Commit {
        None,     // no commit was on its way
        Done,     // it reached the database: the transaction is committed
        Undone,   // it did not: the transaction was rolled back
        Unknown,  // it could not be found out (the database could not be reached again)
    };
    Commit commit() const { return commit_; }
    void setCommit(Commit commit) { commit_ = commit; }

  private:
    Commit commit_ = Commit::None;
};

// A statement that waited for a record locked by another connection and was given up: it waited
// longer than lock_timeout, or the run was asked to stop meanwhile. The statement did nothing.
class LockWaitEnded : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// ... given up because the run was asked to stop while it waited.
class LockWaitInterrupted : public LockWaitEnded {
  public:
    LockWaitInterrupted(int pedido, const std::string& message) : LockWaitEnded(message), pedido_(pedido) {}
    // What asked the run to stop (see PedidoDeParada).
    int pedido() const { return pedido_; }

  private:
    int pedido_;
};

// ... given up because the other connection committed its change of the record meanwhile: writing
// it now would undo that change unseen.
class UpdateConflict : public LockWaitEnded {
  public:
    using LockWaitEnded::LockWaitEnded;
};

// A statement met a record that another connection holds, and did nothing: it was not allowed
// to wait more than one turn (see Attachment::runWaitingForLocks).
class LockMet : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// Asks whether the run was asked to stop between two rows: 0 when not; else the number of the
// signal that asked (Ctrl-C, SIGTERM, SIGHUP), or kCancelamento for the form's "Cancelar".
using PedidoDeParada = std::function<int()>;
constexpr int kCancelamento = -1;

// Settings that cannot be used (a password file others can read, a missing setting...).
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace banco
