/*
 * Runs one SQL statement at a time for a connection and reads its rows forward. Executing goes
 * through the connection's executor, which may leave the statement waiting in a batch, with its
 * row count in a shared slot until then. Opening fills a ResultState that already holds the first
 * row, registers it with the attachment, and next() moves on from there. The attachment can cut a
 * registered result off when its transaction or connection ends, so the state's pointers may be
 * null by the time the query closes.
 */
#include "banco/Query.h"

#include <cstring>
#include <string_view>

#include "banco/Attachment.h"
#include "banco/DatabaseError.h"
#include "banco/Lote.h"
#include "banco/Prepared.h"
#include "banco/Result.h"
#include "funcoes/UnitFuncoes.h"

namespace banco {

using fb::Status;

namespace detail {

// Cuts off the results of one transaction, or every registered result when `transaction` is null.
// Clearing `attachment` also keeps Query::close() from unregistering an entry already erased here.
void forgetResultsOf(Attachment& attachment, Firebird::ITransaction* transaction) {
    auto& results = attachment.openResults_;
    for (auto it = results.begin(); it != results.end();) {
        ResultState* result = *it;
        if (transaction && result->transaction != transaction) {
            ++it;
            continue;
        }
        // The transaction is ending: its cursor ends with it. The last row stays readable.
        result->cursor.reset();
        result->ownTransaction.rollbackQuietly();
        result->transaction = nullptr;
        result->attachment = nullptr;
        result->eof = true;
        if (!transaction) {
            // The connection itself is going: its prepared statements go with it.
            result->prepared = nullptr;
            result->ownPrepared.reset();
            // With `open` false, findColumn throws before it reaches the `prepared` pointer
            // cleared above.
            result->open = false;
            result->hasRow = false;
        }
        it = results.erase(it);
    }
}

// Expects `result.prepared` and `result.transaction` to be set. It fetches the first row at once,
// so that emptiness is known without a call to next().
void openCursor(Attachment& attachment, const std::vector<Param>& params, ResultState& result) {
    Status status;
    thread_local std::vector<unsigned char> input;
    auto& prepared = *result.prepared;
    const auto* layout = bindParameters(prepared, params, input);
    result.row.assign(prepared.outputLength, 0);
    attachment.runWaitingForLocks([&] {
        // Drops the cursor of an earlier attempt, so the whole step, first fetch included, can be
        // run again.
        result.cursor.reset();
        result.cursor.reset(prepared.statement->openCursor(
            &status, result.transaction, layout ? layout->metadata.get() : nullptr,
            layout ? input.data() : nullptr, prepared.outputMetadata.get(), 0));
        result.hasRow = result.cursor->fetchNext(&status, result.row.data()) == Firebird::IStatus::RESULT_OK;
    });
    result.eof = !result.hasRow;
    result.open = true;
}

}  // namespace detail

namespace {

// Callers look the column up before testing for a row, so a misspelt name throws even on an empty
// result. If two columns share a name, the first one wins.
const detail::Column& findColumn(const detail::ResultState* state, std::string_view name) {
    if (!state || !state->open) throw DatabaseError("A consulta não está aberta");
    for (const auto& column : state->prepared->columns)
        if (funcoes::SameTextIgnoringCase(column.name, name)) return column;
    throw DatabaseError("Field '" + std::string(name) + "' not found");
}

// The statement's text goes with the server's message, so that an error names what failed.
[[noreturn]] void rethrowNamingStatement(const std::exception_ptr& error, const std::string& sql) {
    try {
        std::rethrow_exception(error);
    } catch (const LockWaitEnded&) {
        throw;  // its kind tells the run why it stopped (a signal, lock_timeout)
    } catch (const ConnectionLost&) {
        throw;  // it names the database, not a statement
    } catch (const DatabaseError& failure) {
        // A message that already names a statement keeps it: adding this one would name two.
        if (std::string_view(failure.what()).find("\nInstrução: ") != std::string_view::npos) throw;
        throw DatabaseError(std::string(failure.what()) + "\nInstrução: " + sql, failure.iscCodes(),
                            failure.sqlState());
    }
}

}  // namespace

Query::Query(Conexao& conexao) : conexao_(conexao), count_(std::make_shared<detail::AffectedSlot>()) {}

// close() can throw, for instance from the commit, and an exception leaving a destructor would end
// the program.
Query::~Query() {
    try {
        close();
    } catch (...) {
    }
}

void Query::close() {
    if (!state_) return;
    auto& state = *state_;
    // Unregisters first, while the state still exists: the attachment holds a bare pointer to it.
    if (state.attachment) state.attachment->resultClosed(&state);
    bool cursorClosed = true;
    if (state.cursor) {
        try {
            Status status;
            state.cursor->close(&status);
            state.cursor.release();  // close releases the interface
        } catch (...) {
            state.cursor.reset();
            cursorClosed = false;
        }
    }
    // The result's own transaction is committed only after the cursor closed without error;
    // otherwise it is rolled back.
    if (cursorClosed) {
        state.ownTransaction.commit();
    } else {
        state.ownTransaction.rollbackQuietly();
    }
    state_.reset();
}

void Query::setSql(std::string text) {
    close();
    sql_ = std::move(text);
}

bool Query::active() const { return state_ && state_->open; }
// Tells whether the result had a first row; next() never clears `hasRow`, so this stays false
// after the last row, when eof() is true.
bool Query::isEmpty() const { return !state_ || !state_->hasRow; }
bool Query::eof() const { return !state_ || state_->eof; }

void Query::execute(const std::vector<Param>& params) {
    close();
    // A count some batch still holds is no longer this object's: it gets a slot of its own.
    if (count_->pending) count_ = std::make_shared<detail::AffectedSlot>();
    try {
        conexao_.executor().execute(sql_, params, count_, !immediate_);
    } catch (...) {
        rethrowNamingStatement(std::current_exception(), sql_);
    }
}

// sql_ becomes `text`, so an error raised here, even by `draw`, is reported with `text`.
void Query::executeWithDrawnKey(std::string draw, std::string text, const std::vector<Param>& rest) {
    close();
    sql_ = std::move(text);
    if (count_->pending) count_ = std::make_shared<detail::AffectedSlot>();
    try {
        conexao_.executor().executeWithDrawnKey(draw, sql_, rest, count_, !immediate_);
    } catch (...) {
        rethrowNamingStatement(std::current_exception(), sql_);
    }
}

RowCount Query::rowCount() {
    RowCount count;
    count.conexao_ = &conexao_;
    // A count the batch still owes goes with the RowCount: the object gets another slot for its next
    // statement.
    if (count_->pending) {
        // After this, rowsAffected() reads the new slot, and only the returned RowCount sees the
        // waiting statement's count.
        count.slot_ = std::move(count_);
        count_ = std::make_shared<detail::AffectedSlot>();
    } else {
        count.known_ = count_->count;
    }
    return count;
}

// The slot is shared and outlives the Query, but the connection is a plain pointer and must still
// exist if the count is pending. A count still pending after the flush reads as 0.
std::uint64_t RowCount::value() const {
    if (!slot_) return known_;
    if (slot_->pending) conexao_->flush();
    return slot_->pending ? 0 : slot_->count;
}

std::uint64_t Query::rowsAffected() const {
    // The count of a statement waiting in the batch comes with its batch.
    if (count_->pending) conexao_.flush();
    return count_->pending ? 0 : count_->count;
}

void Query::open(const std::vector<Param>& params) {
    close();
    // Filled apart from state_, so a failed open leaves the query closed. The state lives on the
    // heap, so the pointer registered below stays valid when ownership moves to state_.
    auto state = std::make_unique<detail::ResultState>();
    try {
        conexao_.executor().open(sql_, params, *state);
    } catch (...) {
        rethrowNamingStatement(std::current_exception(), sql_);
    }
    auto& attachment = conexao_.attachment();
    state->attachment = &attachment;
    attachment.resultOpened(state.get());
    state_ = std::move(state);
}

void Query::next() {
    if (!state_ || state_->eof) return;
    if (state_->inMemory) {
        // `next` indexes the row to load, the first being loaded already. With two rows it starts
        // at 1: one call loads memory[1], and the following call sets eof and leaves that row
        // readable.
        if (state_->next < state_->memory.size()) {
            state_->row = state_->memory[state_->next++];
        } else {
            state_->eof = true;
        }
        return;
    }
    if (!state_->cursor) {
        state_->eof = true;
        return;
    }
    Status status;
    // Fetching into a second buffer keeps the last row intact when there are no more; the swap
    // reuses both buffers.
    auto& spare = state_->spare;
    spare.resize(state_->row.size());
    if (state_->cursor->fetchNext(&status, spare.data()) == Firebird::IStatus::RESULT_OK) {
        state_->row.swap(spare);
    } else {
        state_->eof = true;
    }
}

detail::RowReader Query::rowReader() const {
    return {state_->row, state_->attachment ? state_->attachment->handle() : nullptr, state_->transaction,
            conexao_.regional};
}

bool Query::isNull(std::string_view column) const {
    const auto& found = findColumn(state_.get(), column);
    const auto reader = rowReader();
    // With no row at all, every existing column counts as null, in line with the empty values the
    // other readers return.
    return !state_->hasRow || detail::columnIsNull(reader, found);
}

std::string Query::asString(std::string_view column) const {
    const auto& found = findColumn(state_.get(), column);
    if (!state_->hasRow) return {};
    const auto reader = rowReader();
    return detail::columnText(reader, found);
}

std::int64_t Query::asInteger(std::string_view column) const {
    const auto& found = findColumn(state_.get(), column);
    if (!state_->hasRow) return 0;
    const auto reader = rowReader();
    return detail::columnInteger(reader, found);
}

funcoes::Amount Query::asAmount(std::string_view column) const {
    const auto& found = findColumn(state_.get(), column);
    if (!state_->hasRow) return {};
    const auto reader = rowReader();
    return detail::columnAmount(reader, found);
}

}  // namespace banco
