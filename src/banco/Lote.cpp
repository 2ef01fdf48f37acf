// The batch: inserts, updates and deletes whose results nobody has asked for wait in a queue and
// reach the server together, as one EXECUTE BLOCK, in one request. The statements of units that
// ended without sending anything stay at the front of the queue until the next batch.

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "banco/Conexao.h"
#include "banco/DatabaseError.h"
#include "banco/Internal.h"

namespace banco {

using fb::Status;

namespace detail {

namespace {

// Limits of one block: well below the server's for statement texts and messages.
constexpr std::size_t kMaxBlockText = 48 * 1024;
constexpr std::size_t kMaxBlockParameters = 1000;
constexpr std::size_t kMaxBlockMessage = 32 * 1024;
constexpr std::size_t kMaxBlockStatements = 250;
// Prepared blocks kept per connection (one per sequence of statement texts).
constexpr std::size_t kMaxPreparedBlocks = 64;

std::string blockText(const std::vector<const PreparedStatement*>& sequence) {
    std::string declarations, results, body;
    std::size_t parameter = 0;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const auto& statement = *sequence[i];
        for (std::size_t piece = 0; piece < statement.blockPieces.size(); ++piece) {
            body += statement.blockPieces[piece];
            if (piece + 1 < statement.blockPieces.size()) {
                const std::string name = "P" + std::to_string(parameter++);
                body += ":" + name;
                declarations +=
                    (declarations.empty() ? "" : ", ") + name + " " + statement.blockTypes[piece] + " = ?";
            }
        }
        // A line break first: the statement may end in a comment.
        body += "\n;\nR" + std::to_string(i) + " = ROW_COUNT;\n";
        results += (results.empty() ? "R" : ", R") + std::to_string(i) + " BIGINT";
    }
    std::string text = "EXECUTE BLOCK ";
    if (!declarations.empty()) text += "(" + declarations + ") ";
    text += "RETURNS (" + results + ")\nAS\nBEGIN\n" + body + "SUSPEND;\nEND";
    return text;
}

std::unique_ptr<InputLayout> blockLayout(const PreparedBlock& block, std::span<const QueuedStatement> queue) {
    Status status;
    auto* declared = block.prepared->inputMetadata.get();
    auto layout = std::make_unique<InputLayout>();
    if (declared->getCount(&status) == 0) return layout;
    // The values travel as the statements bound them; the server converts them to the declared
    // types, as it does for each statement on its own.
    fb::Ref<Firebird::IMetadataBuilder> builder(declared->getBuilder(&status));
    unsigned field = 0;
    for (const auto& queued : queue) {
        if (!queued.layout) continue;
        auto* own = queued.layout->metadata.get();
        for (unsigned i = 0; i < queued.layout->offsets.size(); ++i, ++field) {
            builder->setType(&status, field, own->getType(&status, i));
            builder->setSubType(&status, field, own->getSubType(&status, i));
            builder->setLength(&status, field, own->getLength(&status, i));
            builder->setScale(&status, field, own->getScale(&status, i));
            builder->setCharSet(&status, field, own->getCharSet(&status, i));
        }
    }
    layout->metadata.reset(builder->getMetadata(&status));
    layout->length = layout->metadata->getMessageLength(&status);
    for (unsigned i = 0; i < field; ++i) {
        layout->offsets.push_back(layout->metadata->getOffset(&status, i));
        layout->nullOffsets.push_back(layout->metadata->getNullOffset(&status, i));
    }
    return layout;
}

// What a queued statement adds to its block's text and parameters.
void countQueued(ConnectionState& state, const PreparedStatement& prepared) {
    for (const auto& piece : prepared.blockPieces) state.queueTextBytes += piece.size() + 8;
    for (const auto& type : prepared.blockTypes) state.queueTextBytes += type.size() + 12;
    state.queueParameters += prepared.inputCount;
}

}  // namespace

bool queueIsFull(const ConnectionState& state) {
    return state.queue.size() >= std::min(kMaxBlockStatements, state.blockStatementLimit) ||
           state.queueTextBytes >= kMaxBlockText || state.queueParameters >= kMaxBlockParameters ||
           state.queueBuffer.size() >= kMaxBlockMessage;
}

void enqueue(ConnectionState& state, PreparedStatement& prepared, const std::vector<Param>& params,
             std::shared_ptr<AffectedSlot> slot, std::uint64_t ticket, std::uint64_t unit) {
    QueuedStatement queued;
    queued.prepared = &prepared;
    queued.unit = unit;
    queued.offset = state.queueBuffer.size();
    queued.layout = bindParameters(prepared, params, state.queueBuffer, queued.offset);
    queued.slot = std::move(slot);
    queued.ticket = ticket;
    countQueued(state, prepared);
    state.queue.push_back(std::move(queued));
}

}  // namespace detail

void Conexao::dropQueue() {
    deferredCount_ = 0;
    if (!state_) return;
    auto& state = *state_;
    for (auto& queued : state.queue)
        if (queued.slot && queued.slot->ticket == queued.ticket) queued.slot->pending = false;
    state.queue.clear();
    state.queueBuffer.clear();
    state.queueTextBytes = 0;
    state.queueParameters = 0;
}

void Conexao::dropSent(std::size_t count) {
    auto& state = *state_;
    state.queue.erase(state.queue.begin(), state.queue.begin() + static_cast<std::ptrdiff_t>(count));
    deferredCount_ = deferredCount_ > count ? deferredCount_ - count : 0;
    state.queueTextBytes = 0;
    state.queueParameters = 0;
    if (state.queue.empty()) {
        state.queueBuffer.clear();  // the messages of the statements still queued stay where they are
        return;
    }
    for (const auto& queued : state.queue) detail::countQueued(state, *queued.prepared);
}

void Conexao::sendQueue() {
    if (state_) sendQueued(state_->queue.size());
}

void Conexao::sendDeferred() {
    if (deferredCount_ > 0) sendQueued(deferredCount_);
}

void Conexao::counted(const detail::QueuedStatement& queued, std::uint64_t rows, bool ofEndedUnit) {
    affectedRowCount_ += rows;
    if (queued.slot && queued.slot->ticket == queued.ticket) {
        queued.slot->count = rows;
        queued.slot->pending = false;
    }
    if (ofEndedUnit && deferredRowsObserver) deferredRowsObserver(queued.unit, rows);
}

void Conexao::sendQueued(std::size_t count) {
    if (!state_ || count == 0) return;
    auto& state = *state_;
    if (!state.transaction) {
        dropQueue();
        throw DatabaseError("Instruções em lote sem uma transação ativa");
    }
    // A batch always leaves from the front of the queue: the units that ended come first.
    const std::size_t ended = std::min(deferredCount_, count);
    try {
        // A batch of one statement on the embedded engine runs as the statement itself: there is
        // no network to save, and a block costs the engine more than the statement in it.
        if (count == 1 && !settings_.isRemote()) {
            runAlone(state.queue.front(), ended == 1);
        } else {
            runBlock(count, ended);
        }
    } catch (const LockWaitEnded&) {
        // A wait for a locked record that ran out or was interrupted: running the statements again
        // would wait again. Nothing of the batch stays; its first unit that had ended is where the
        // run stops.
        if (ended > 0) deferredFailure_ = DeferredFailure{state.queue.front().unit, std::current_exception()};
        dropQueue();
        throw;
    } catch (const DatabaseError& error) {
        // A block names at most 255 tables (each statement one or more): refused before it ran,
        // it goes in two halves, and later blocks are no longer than that.
        if (error.hasCode(isc_too_many_contexts) && count > 1) {
            const std::size_t half = count / 2;
            state.blockStatementLimit = half;
            sendQueued(half);
            sendQueued(count - half);
            return;
        }
        // A connection that is gone has nothing to run the statements on again; the first unit
        // that ended is where the run stops.
        const std::uint64_t firstUnit = ended > 0 ? state.queue.front().unit : 0;
        try {
            checkConnectionLost(std::current_exception());
        } catch (...) {
            if (ended > 0) deferredFailure_ = DeferredFailure{firstUnit, std::current_exception()};
            dropQueue();
            throw;
        }
        // The block (or the statement) left nothing behind.
        if (ended > 0) {
            applyUnitByUnit(count, ended);
            return;
        }
        const auto blockError = std::current_exception();
        std::exception_ptr statementError;
        try {
            runDiagnostic(count);
        } catch (...) {
            statementError = std::current_exception();
        }
        dropQueue();
        std::rethrow_exception(statementError ? statementError : blockError);
    } catch (...) {
        dropQueue();
        throw;
    }
    dropSent(count);
}

namespace {

std::uint64_t runQueued(detail::ConnectionState& state, const detail::QueuedStatement& queued) {
    Status status;
    unsigned char* message = state.queueBuffer.data() + queued.offset;
    queued.prepared->statement->execute(&status, state.transaction.get(),
                                        queued.layout ? queued.layout->metadata.get() : nullptr,
                                        queued.layout ? message : nullptr, nullptr, nullptr);
    return static_cast<std::uint64_t>(queued.prepared->statement->getAffectedRecords(&status));
}

DatabaseError namingStatement(const DatabaseError& error, const detail::QueuedStatement& queued) {
    return DatabaseError(std::string(error.what()) + "\nInstrução: " + queued.prepared->text,
                         error.iscCodes(), error.sqlState());
}

}  // namespace

void Conexao::runAlone(const detail::QueuedStatement& queued, bool ofEndedUnit) {
    std::uint64_t rows = 0;
    runWaitingForLocks([&] { rows = runQueued(*state_, queued); });
    ++batchCount_;
    counted(queued, rows, ofEndedUnit);
}

void Conexao::runBlock(std::size_t count, std::size_t ended) {
    auto& state = *state_;
    auto* transaction = state.transaction.get();
    const std::span<const detail::QueuedStatement> batch(state.queue.data(), count);
    Status status;
    std::vector<const detail::PreparedStatement*> sequence;
    sequence.reserve(count);
    for (const auto& queued : batch) sequence.push_back(queued.prepared);

    auto found = state.blocks.find(sequence);
    if (found == state.blocks.end()) {
        if (state.blocks.size() >= detail::kMaxPreparedBlocks) state.blocks.clear();
        detail::PreparedBlock block;
        block.prepared = detail::prepareUncached(state, transaction, detail::blockText(sequence));
        for (const auto& column : block.prepared->columns) block.resultOffsets.push_back(column.offset);
        found = state.blocks.emplace(sequence, std::move(block)).first;
    }
    auto& block = found->second;

    std::vector<const detail::InputLayout*> layouts;
    layouts.reserve(count);
    for (const auto& queued : batch) layouts.push_back(queued.layout);
    auto layoutFound = block.layouts.find(layouts);
    if (layoutFound == block.layouts.end())
        layoutFound = block.layouts.emplace(layouts, detail::blockLayout(block, batch)).first;
    const auto& layout = *layoutFound->second;

    auto& input = state.blockInput;
    input.assign(layout.length, 0);
    unsigned field = 0;
    for (const auto& queued : batch) {
        if (!queued.layout) continue;
        const unsigned char* own = state.queueBuffer.data() + queued.offset;
        for (std::size_t i = 0; i < queued.layout->offsets.size(); ++i, ++field) {
            std::memcpy(input.data() + layout.offsets[field], own + queued.layout->offsets[i],
                        queued.layout->sizes[i]);
            std::memcpy(input.data() + layout.nullOffsets[field], own + queued.layout->nullOffsets[i],
                        sizeof(short));
        }
    }
    auto& output = state.blockOutput;
    output.assign(block.prepared->outputLength, 0);
    runWaitingForLocks([&] {
        block.prepared->statement->execute(&status, transaction, layout.metadata.get(),
                                           input.empty() ? nullptr : input.data(),
                                           block.prepared->outputMetadata.get(), output.data());
    });
    ++batchCount_;
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t rows = 0;
        std::memcpy(&rows, output.data() + block.resultOffsets[i], sizeof rows);
        counted(batch[i], static_cast<std::uint64_t>(rows), i < ended);
    }
}

// The batch held units that had ended: they run again one at a time, each under a savepoint, so
// that the units before a failing one stay and its error is the failing statement's own.
void Conexao::applyUnitByUnit(std::size_t count, std::size_t ended) {
    auto& state = *state_;
    std::size_t i = 0;
    while (i < count) {
        const std::uint64_t unit = state.queue[i].unit;
        const bool endedUnit = i < ended;
        const std::size_t first = i;
        std::vector<std::uint64_t> rows;
        detail::runInTransaction(state, "SAVEPOINT LOTE_DA_UNIDADE");
        try {
            for (; i < count && state.queue[i].unit == unit && (i < ended) == endedUnit; ++i)
                rows.push_back(runQueued(state, state.queue[i]));
        } catch (const DatabaseError& error) {
            const auto failure = std::make_exception_ptr(namingStatement(error, state.queue[i]));
            detail::runInTransaction(state, "ROLLBACK TO SAVEPOINT LOTE_DA_UNIDADE");
            detail::runInTransaction(state, "RELEASE SAVEPOINT LOTE_DA_UNIDADE");
            if (endedUnit) deferredFailure_ = DeferredFailure{unit, failure};
            dropQueue();
            std::rethrow_exception(failure);
        }
        detail::runInTransaction(state, "RELEASE SAVEPOINT LOTE_DA_UNIDADE");
        for (std::size_t k = 0; k < rows.size(); ++k) counted(state.queue[first + k], rows[k], endedUnit);
    }
    // Every statement ran on its own: what failed was the block, not one of them.
    ++batchCount_;
    dropSent(count);
}

void Conexao::runDiagnostic(std::size_t count) {
    auto& state = *state_;
    detail::runInTransaction(state, "SAVEPOINT DIAGNOSTICO_DO_LOTE");
    std::exception_ptr failure;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            runQueued(state, state.queue[i]);
        } catch (const DatabaseError& error) {
            failure = std::make_exception_ptr(namingStatement(error, state.queue[i]));
            break;
        }
    }
    detail::runInTransaction(state, "ROLLBACK TO SAVEPOINT DIAGNOSTICO_DO_LOTE");
    detail::runInTransaction(state, "RELEASE SAVEPOINT DIAGNOSTICO_DO_LOTE");
    if (failure) std::rethrow_exception(failure);
}

}  // namespace banco
