#include "banco/Query.h"

#include <cstring>
#include <string_view>

#include "banco/DatabaseError.h"
#include "banco/Internal.h"
#include "funcoes/UnitFuncoes.h"

namespace banco {

using fb::Ref;
using fb::Status;

namespace detail {

struct QueryState {
    ConnectionState* connection = nullptr;
    PreparedStatement* prepared = nullptr;
    std::unique_ptr<PreparedStatement> ownPrepared;  // prepared for this execution alone
    Ref<Firebird::IResultSet> cursor;
    Ref<Firebird::ITransaction> ownTransaction;  // outside a transaction, a result runs in its own
    Firebird::ITransaction* transaction = nullptr;
    std::vector<unsigned char> row;
    std::vector<unsigned char> spare;  // the next row is fetched here, so the last one stays readable
    bool open = false;
    bool hasRow = false;
    bool eof = true;
};

void forgetResultsOf(ConnectionState& state, Firebird::ITransaction* transaction) {
    for (auto it = state.openResults.begin(); it != state.openResults.end();) {
        QueryState* result = *it;
        if (transaction && result->transaction != transaction) {
            ++it;
            continue;
        }
        // The transaction is ending: its cursor ends with it. The last row stays readable.
        result->cursor.reset();
        if (result->ownTransaction) {
            try {
                Status status;
                result->ownTransaction->rollback(&status);
                result->ownTransaction.release();
            } catch (...) {
                result->ownTransaction.reset();
            }
        }
        result->transaction = nullptr;
        result->connection = nullptr;
        result->eof = true;
        if (!transaction) {
            // The connection itself is going: its prepared statements go with it.
            result->prepared = nullptr;
            result->ownPrepared.reset();
            result->open = false;
            result->hasRow = false;
        }
        it = state.openResults.erase(it);
    }
}

}  // namespace detail

namespace {

Ref<Firebird::ITransaction> startOwnTransaction(detail::ConnectionState& state, const std::string& tpb) {
    Status status;
    return Ref<Firebird::ITransaction>(state.attachment->startTransaction(
        &status, static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.data())));
}

void endOwnTransaction(Ref<Firebird::ITransaction>& transaction, bool commit) {
    if (!transaction) return;
    Status status;
    if (commit) {
        transaction->commit(&status);
    } else {
        try {
            transaction->rollback(&status);
        } catch (...) {
            transaction.reset();
            return;
        }
    }
    transaction.release();
}

const detail::Column& findColumn(const detail::QueryState* state, std::string_view name) {
    if (!state || !state->open) throw DatabaseError("A consulta não está aberta");
    for (const auto& column : state->prepared->columns)
        if (funcoes::SameTextIgnoringCase(column.name, name)) return column;
    throw DatabaseError("Field '" + std::string(name) + "' not found");
}

}  // namespace

Query::Query(Conexao& conexao) : conexao_(conexao) {}

Query::~Query() {
    try {
        close();
    } catch (...) {
    }
}

void Query::close() {
    if (!state_) return;
    auto& state = *state_;
    if (state.connection) state.connection->openResults.erase(&state);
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
    endOwnTransaction(state.ownTransaction, cursorClosed);
    state_.reset();
}

void Query::setSql(std::string text) {
    close();
    sql_ = std::move(text);
}

bool Query::active() const { return state_ && state_->open; }
bool Query::isEmpty() const { return !state_ || !state_->hasRow; }
bool Query::eof() const { return !state_ || state_->eof; }

namespace {

// The statement's text goes with the server's message, so that an error names what failed.
[[noreturn]] void rethrowNamingStatement(const std::exception_ptr& error, const std::string& sql) {
    try {
        std::rethrow_exception(error);
    } catch (const LockWaitEnded&) {
        throw;  // its kind tells the run why it stopped (a signal, lock_timeout)
    } catch (const DatabaseError& failure) {
        if (std::string_view(failure.what()).find("\nInstrução: ") != std::string_view::npos) throw;
        throw DatabaseError(std::string(failure.what()) + "\nInstrução: " + sql, failure.iscCodes(),
                            failure.sqlState());
    }
}

}  // namespace

void Query::execute(const std::vector<Param>& params) {
    close();
    rowsAffected_ = 0;
    queuedTicket_ = 0;
    if (conexao_.trace_) conexao_.trace_(sql_, params, false);
    conexao_.ensureTransaction();
    auto& connection = conexao_.state();

    // Inside a transaction, a statement whose result nobody has asked for waits for the batch.
    if (conexao_.batching_ && !conexao_.legacy_ && !immediate_ && connection.transaction) {
        try {
            auto& prepared = detail::prepare(connection, connection.transaction.get(), sql_);
            if (prepared.batchable) {
                if (!slot_) slot_ = std::make_shared<detail::AffectedSlot>();
                slot_->ticket = ++conexao_.ticket_;
                slot_->count = 0;
                slot_->pending = true;
                try {
                    detail::enqueue(connection, prepared, params, slot_, slot_->ticket, conexao_.unitTag_);
                } catch (...) {
                    slot_->pending = false;
                    throw;
                }
                queuedTicket_ = slot_->ticket;
                ++conexao_.statementCount_;
                ++conexao_.executeCount_;
                if (detail::queueIsFull(connection)) conexao_.makeRoom();
                return;
            }
        } catch (...) {
            rethrowNamingStatement(std::current_exception(), sql_);
        }
    }

    conexao_.flush();
    conexao_.protectUnit();
    Ref<Firebird::ITransaction> own;
    Firebird::ITransaction* transaction = connection.transaction.get();
    if (!transaction) {
        own = startOwnTransaction(connection, conexao_.transactionParameters(0));
        transaction = own.get();
    }
    try {
        Status status;
        std::unique_ptr<detail::PreparedStatement> once;
        if (conexao_.legacy_) once = detail::prepareUncached(connection, transaction, sql_);
        auto& prepared = once ? *once : detail::prepare(connection, transaction, sql_);
        thread_local std::vector<unsigned char> input;
        const auto* layout = detail::bindParameters(prepared, params, input);
        // Only a statement that returns a row (a singleton select, an insert ... returning) needs room for
        // it.
        const bool returnsRow = !prepared.columns.empty();
        std::vector<unsigned char> output(returnsRow ? prepared.outputLength : 0);
        conexao_.runWaitingForLocks([&] {
            prepared.statement->execute(&status, transaction, layout ? layout->metadata.get() : nullptr,
                                        layout ? input.data() : nullptr,
                                        returnsRow ? prepared.outputMetadata.get() : nullptr,
                                        returnsRow ? output.data() : nullptr);
        });
        rowsAffected_ = prepared.statement->getAffectedRecords(&status);
        ++conexao_.statementCount_;
        ++conexao_.executeCount_;
        conexao_.affectedRowCount_ += rowsAffected_;
        if (own) {
            endOwnTransaction(own, true);
            ++conexao_.commitCount_;
        }
    } catch (...) {
        endOwnTransaction(own, false);
        conexao_.checkConnectionLost(std::current_exception());
        rethrowNamingStatement(std::current_exception(), sql_);
    }
}

std::uint64_t Query::rowsAffected() const {
    if (queuedTicket_ == 0) return rowsAffected_;
    // The count of a queued statement comes with its batch.
    if (slot_->pending && slot_->ticket == queuedTicket_) conexao_.flush();
    return slot_->ticket == queuedTicket_ ? slot_->count : 0;
}

void Query::open(const std::vector<Param>& params) {
    close();
    queuedTicket_ = 0;
    if (conexao_.trace_) conexao_.trace_(sql_, params, true);
    conexao_.ensureTransaction();
    auto& connection = conexao_.state();
    // A select may read what the queued statements write. A select itself changes nothing that a
    // unit would have to undo: it needs no savepoint of its own.
    conexao_.flush();
    auto state = std::make_unique<detail::QueryState>();
    state->connection = &connection;
    state->transaction = connection.transaction.get();
    if (!state->transaction) {
        state->ownTransaction = startOwnTransaction(connection, conexao_.transactionParameters(0));
        state->transaction = state->ownTransaction.get();
    }
    try {
        Status status;
        if (conexao_.legacy_) {
            state->ownPrepared = detail::prepareUncached(connection, state->transaction, sql_);
            state->prepared = state->ownPrepared.get();
        } else {
            state->prepared = &detail::prepare(connection, state->transaction, sql_);
        }
        thread_local std::vector<unsigned char> input;
        const auto* layout = detail::bindParameters(*state->prepared, params, input);
        state->row.assign(state->prepared->outputLength, 0);
        conexao_.runWaitingForLocks([&] {
            state->cursor.reset();
            state->cursor.reset(state->prepared->statement->openCursor(
                &status, state->transaction, layout ? layout->metadata.get() : nullptr,
                layout ? input.data() : nullptr, state->prepared->outputMetadata.get(), 0));
            state->hasRow =
                state->cursor->fetchNext(&status, state->row.data()) == Firebird::IStatus::RESULT_OK;
        });
        state->eof = !state->hasRow;
        state->open = true;
        ++conexao_.statementCount_;
    } catch (...) {
        state->cursor.reset();
        endOwnTransaction(state->ownTransaction, false);
        conexao_.checkConnectionLost(std::current_exception());
        rethrowNamingStatement(std::current_exception(), sql_);
    }
    connection.openResults.insert(state.get());
    state_ = std::move(state);
}

void Query::next() {
    if (!state_ || state_->eof) return;
    if (!state_->cursor) {
        state_->eof = true;
        return;
    }
    Status status;
    auto& spare = state_->spare;
    spare.resize(state_->row.size());
    if (state_->cursor->fetchNext(&status, spare.data()) == Firebird::IStatus::RESULT_OK) {
        state_->row.swap(spare);
    } else {
        state_->eof = true;
    }
}

detail::RowReader Query::rowReader() const {
    return {state_->row, state_->connection ? state_->connection->attachment.get() : nullptr,
            state_->transaction, conexao_.regional};
}

bool Query::isNull(std::string_view column) const {
    const auto& found = findColumn(state_.get(), column);
    const auto reader = rowReader();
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

void Conexao::executeBare(const std::string& sql, const std::vector<Param>& params, bool opens) {
    auto& connection = state();
    auto* transaction = connection.transaction.get();
    if (!transaction) throw DatabaseError("executeBare precisa de uma transação");
    Status status;
    auto& prepared = detail::prepare(connection, transaction, sql);
    thread_local std::vector<unsigned char> input;
    thread_local std::vector<unsigned char> output;
    const auto* layout = detail::bindParameters(prepared, params, input);
    output.resize(prepared.outputLength);
    if (opens) {
        Ref<Firebird::IResultSet> cursor(prepared.statement->openCursor(
            &status, transaction, layout ? layout->metadata.get() : nullptr, layout ? input.data() : nullptr,
            prepared.outputMetadata.get(), 0));
        cursor->fetchNext(&status, output.data());
        cursor->close(&status);
        cursor.release();
    } else {
        const bool returnsRow = !prepared.columns.empty();
        prepared.statement->execute(
            &status, transaction, layout ? layout->metadata.get() : nullptr, layout ? input.data() : nullptr,
            returnsRow ? prepared.outputMetadata.get() : nullptr, returnsRow ? output.data() : nullptr);
    }
}

}  // namespace banco
