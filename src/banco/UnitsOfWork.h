#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "banco/DatabaseError.h"
#include "banco/Executor.h"
#include "banco/Mudanca.h"
#include "banco/Transacao.h"

namespace banco {

class ReadAhead;

namespace detail {
class Attachment;
class Lote;
struct PreparedStatement;
struct BatchedStatement;
}  // namespace detail

// What became of a unit of work (a workbook row, an item of a walk, a step before the rows).
enum class UnitState {
    Open,       // running
    Ended,      // ran to its end; its work waits for the commit of its group (or for its batch)
    Committed,  // its work is in the database
    Undone,     // it failed, a unit before it failed in the batch it waited in, or its transaction was rolled
                // back
    Lost,       // the connection went before its work was committed: none of it is in the database
    Uncertain,  // the connection went while its commit was on its way, and what the commit did could
                // not be found out: its work may or may not be in the database
};

// What became of the units that waited, when their group was committed or their batch sent; each
// unit's own outcome says the rest (UnitsOfWork::outcome). With no error every unit that had ended
// went; otherwise the error is what stopped them: a statement of a unit that had ended (the units
// before it went, it and the ones after it were undone; with a named unit, the whole transaction),
// or the lost connection (the units of the transaction lost, or committed when its commit was found
// to have reached the database).
struct GroupOutcome {
    std::exception_ptr error;
    explicit operator bool() const { return !error; }
};

struct UnitOutcome {
    std::uint64_t tag = 0;
    UnitState state = UnitState::Open;
    std::vector<std::uint64_t> rows;  // rows changed by each of its inserts, updates and deletes, in order
    std::uint64_t statements = 0;     // statements it executed or opened
    std::exception_ptr error;         // what undid it, when an error did
    // Each row its writes changed, as it was before and after, in the order written (none for a
    // unit undone by its own failure).
    std::vector<Mudanca> mudancas;
    // Undone alone because the database refused the write it left waiting (mayBeRefusedAlone):
    // the run went on; its error says why, and its refused write counts as not run.
    bool refused = false;

    std::uint64_t changedRows() const;
};

// How a unit's work can be undone.
enum class UnitKind {
    Atomic,  // alone, leaving the units before it in place (its savepoint, taken when needed)
    Named,   // only with its whole transaction (a routine that runs as one): its statements carry its
             // tag, so that a failure of one names it wherever it surfaces
};

// The one owner of the units of work of a connection and of the groups in which they are
// committed; it decides when the batch their writes wait in (held by Conexao) is sent, and tells,
// for each unit, what became of it.
//
// Inside a transaction, inserts, updates and deletes that return nothing wait in the batch and go
// to the server together, as one EXECUTE BLOCK, when a result is needed: before any select, before
// a statement that cannot wait, when a waiting statement's count is asked for, at the end of a
// unit and before a commit. A unit that sent nothing before its end leaves its statements waiting
// (end(true)), so that the statements of many units reach the server in one batch; they go before
// any request of a later unit (in a batch of their own, ahead of that unit's savepoint). When a
// batch fails, the units before the failing one stay, the failing unit and the ones after it are
// undone, and the failure is kept (failure()) with the failing unit's tag, even when the routine's
// code caught the error.
class UnitsOfWork : public Executor {
  public:
    UnitsOfWork(detail::Attachment& attachment, detail::Lote& lote, ReadAhead& readAhead);
    ~UnitsOfWork() override;

    // A new run: the outcomes of the last one are forgotten and tags start again at 1. Until
    // endRun(), a lost connection ends the run: nothing connects again (every request fails with
    // the loss, connectionLost()).
    void reset();
    void endRun();
    // A dry run goes on past a failing unit: an atomic unit whose statements fail after its end,
    // in a later batch, is undone alone, the units around it staying in the transaction, and no
    // failure is kept for it (its outcome says Undone, with its error). A lost connection or an
    // ended lock wait still stops the run. Until the next reset().
    void keepGoingPastFailures() { keepGoing_ = true; }
    // The connection lost during this run (nullptr: none).
    const std::exception_ptr& connectionLost() const;

    // The open unit's next write, its only one, may wait in the batch past the unit's end although
    // the database may refuse it, and such a refusal does not stop the run: the unit is undone
    // alone (the units around it stay, in either kind of unit and in a dry run), its outcome says
    // Undone and refused, and `refused` is told the error when the batch that carries it is sent
    // (during a later unit, a read, or the commit). False when the unit cannot be undone so (no
    // transaction, or it wrote already): its write must go at once. A unit that writes again, or
    // sends a write before its end, loses this: a refusal then stops the run, as any other.
    // A batch is taken apart unit by unit this way only when each unit that ended in it may be refused
    // alone; otherwise such a refusal stops the run too. Such a batch taken apart costs a few
    // requests a unit: after one, this answers false (the write goes at once) until a write that
    // went so is accepted, and for 8 writes more, twice as many after each batch taken apart in
    // the run; their batches start small again (see kFirstRefusableBatch).
    bool mayBeRefusedAlone(std::function<void(const std::exception_ptr&)> refused);
    // A run that stops sends, before its rollback, the writes of ended units waiting to be refused
    // alone (when nothing else waits), so that each refused one is told as it would have been at
    // once. Whatever else fails there is dropped with the batch: the transaction is being undone.
    void sendRefusable();
    // Statements of the writes refused alone in this run (they count as not run).
    std::uint64_t refusedStatements() const { return refusedStatements_; }

    // Transactions with the shared descriptor.
    bool inTransaction() const;
    void startTransaction(const TTransactionDesc& descriptor);
    // The next statement of a unit that finds no transaction starts one with this descriptor, so
    // that a unit that runs no statement costs nothing.
    void startTransactionOnDemand(const TTransactionDesc& descriptor);
    void cancelTransactionOnDemand();
    // Sends what waits, then commits: the units that ended are committed. When what waits fails,
    // the units before the failing one are committed (a named unit's transaction is rolled back).
    // Inside a unit (a message box shown by a row) what stops the group is thrown instead, the unit
    // staying open for undo; so is an error of the open unit's own statements.
    GroupOutcome commit();
    // The units not committed are undone.
    void rollback();
    // Told, before a commit is sent, the units whose work it is to make permanent (`before`), and
    // that it was (`after`). What `before` throws stops the commit: the transaction is rolled back,
    // its units undone, and the error is what stopped them (thrown inside a unit, as commit() does).
    struct CommitObserver {
        std::function<void(const std::vector<const UnitOutcome*>&)> before;
        std::function<void()> after;
    };
    void setCommitObserver(CommitObserver observer) { commitObserver_ = std::move(observer); }

    // A unit of work inside the open transaction (or outside any, each statement committing on its
    // own); returns its tag. Atomic units take their savepoint only when they send something to
    // the server before their end, and never when they began the transaction.
    std::uint64_t begin(UnitKind kind);
    // Sends what the unit queued (on an error it stays open, for undo); with `mayWait`, a unit
    // that sent nothing before its end leaves its statements waiting instead.
    void end(bool mayWait);
    // Undoes the unit that failed with `error`. What waits is sent first: a statement of an earlier
    // unit that fails then is where the run stops (failure()); one of this unit's own that fails
    // came before `error`, and is returned in its place.
    std::exception_ptr undo(std::exception_ptr error);
    bool inUnit() const { return open_; }

    // Counts one finished unit towards its group and commits the group when commit_every says it
    // is time; true when it committed.
    bool commitIfDue(GroupOutcome& outcome);
    // Commits the units that ended now (before a message box, at the end, on a stop).
    GroupOutcome commitGroup();

    const UnitOutcome* outcome(std::uint64_t tag) const;
    // The last unit committed whose units before it are all committed or undone (0: none).
    std::uint64_t lastCommitted() const { return lastCommitted_; }
    // The commit that was on its way when the connection went, and what it was found to have done
    // with its units (first to last).
    struct CommitFoundOut {
        ConnectionLost::Commit commit = ConnectionLost::Commit::None;
        std::uint64_t first = 0, last = 0;
    };
    const CommitFoundOut& commitFoundOut() const { return commitFoundOut_; }
    // The unit undone last with an error of its own (0: none).
    std::uint64_t lastFailed() const { return lastFailed_; }
    struct Failure {
        std::uint64_t tag = 0;
        std::exception_ptr error;
    };
    // The unit whose statements are on their way to the server now: the one whose statement the
    // batch runs on its own, else the first of the batch being sent, or the unit running.
    std::uint64_t unitBeingSent() const;
    // The ticket of the last write issued (see DatabaseError::failedWrite).
    std::uint64_t lastWriteTicket() const { return ticket_; }
    // A unit whose statements failed after its end (in a later unit's batch).
    const std::optional<Failure>& failure() const { return failure_; }

    // Executor: what the statement objects run.
    void execute(const std::string& sql, const std::vector<Param>& params,
                 const std::shared_ptr<detail::AffectedSlot>& count, bool mayWait) override;
    void open(const std::string& sql, const std::vector<Param>& params, detail::ResultState& result) override;
    // The key drawn by `draw` and `sql` with it wait in the batch together, as one more write.
    void executeWithDrawnKey(const std::string& draw, const std::string& sql, const std::vector<Param>& rest,
                             const std::shared_ptr<detail::AffectedSlot>& count, bool mayWait) override;
    // Sends what waits now; the units that ended stay in the transaction, for its commit.
    GroupOutcome flush();

  private:
    UnitOutcome* current();
    UnitOutcome& at(std::uint64_t tag) { return outcomes_[tag - 1]; }
    void ensureTransaction();
    // Before a request that may write reaches the server inside a unit: the units that ended go
    // first, then the unit's savepoint, if due.
    void protectUnit();
    void enqueue(detail::PreparedStatement& prepared, detail::PreparedStatement* draw,
                 const std::vector<Param>& params, const std::shared_ptr<detail::AffectedSlot>& count);
    void makeRoomFor(const detail::PreparedStatement& prepared, std::uint64_t unit);
    // Sends what waits (flush) or throws what stopped it.
    void sendWaiting();
    // The outcome of a send that threw `error`: a lost connection, or a failure of a unit that had
    // ended since `before`, is told; an error of the open unit's own is thrown again.
    GroupOutcome outcomeOfError(const std::exception_ptr& error, std::uint64_t before);
    void sendEnded();
    void sendAll();
    void send(std::size_t count, bool unitByUnit);
    void counted(const detail::BatchedStatement& statement, std::uint64_t rows,
                 std::vector<Mudanca>&& mudancas);
    void failedAfterItsEnd(std::uint64_t tag, const std::exception_ptr& error);
    // A unit that ended, undone alone by a dry run that goes on.
    void undoneAlone(std::uint64_t tag, const std::exception_ptr& error);
    // A unit that ended, undone alone because the database refused the write it left waiting.
    void refusedAlone(std::uint64_t tag, const std::exception_ptr& error);
    // Whether the first `count` statements waiting may be taken apart with a refused unit undone
    // alone: each of them belongs to the open unit or to an ended unit that may be refused alone.
    bool refusableBatch(std::size_t count) const;
    void settle(UnitState from, UnitState to);
    // Moves the marks past the units that are settled now.
    void advance();
    void transactionLost();

    detail::Attachment& attachment_;
    detail::Lote& lote_;
    ReadAhead& readAhead_;
    std::optional<TTransactionDesc> onDemand_;
    std::deque<UnitOutcome> outcomes_;  // of this run; the unit tagged t is outcomes_[t - 1]
    std::size_t unsettled_ = 0;         // outcomes before this one are committed, undone or lost
    std::size_t settledPrefix_ = 0;     // outcomes before this one are committed or undone
    std::uint64_t lastCommitted_ = 0;
    std::uint64_t lastFailed_ = 0;
    std::optional<Failure> failure_;
    CommitFoundOut commitFoundOut_;
    CommitObserver commitObserver_;
    // The units that may be refused alone, with whom to tell and the statements of their write.
    struct Refusable {
        std::function<void(const std::exception_ptr&)> refused;
        unsigned writes = 0;
        unsigned statements = 0;
    };
    std::unordered_map<std::uint64_t, Refusable> refusable_;
    std::uint64_t refusedStatements_ = 0;
    // Ended units that may be refused alone go to the server once this many wait.
    std::size_t refusableLimit_ = SIZE_MAX;
    // After a batch of them taken apart: writes that may be refused alone go at once until one is
    // accepted (atOnce_, the unit that asked last: atOnceUnit_), and for atOnceWrites_ more.
    bool atOnce_ = false;
    std::uint64_t atOnceUnit_ = 0;
    std::uint64_t atOnceWrites_ = 0;
    unsigned batchesTakenApart_ = 0;

    bool open_ = false;
    UnitKind kind_ = UnitKind::Atomic;
    std::uint64_t tag_ = 0;
    bool sentWrites_ = false;  // the unit sent a request that may write before its end
    bool savepoint_ = false;
    bool beganTransaction_ = false;
    bool keepGoing_ = false;
    std::size_t ended_ = 0;  // statements at the front of the batch that belong to units that ended

    int unitsInGroup_ = 0;
    std::chrono::steady_clock::time_point groupStart_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration lastCommitTook_{};

    std::uint64_t ticket_ = 0;
    std::uint64_t sending_ = 0;
};

}  // namespace banco
