// The batch: inserts, updates and deletes whose results nobody has asked for wait in a queue and
// reach the server together, as one EXECUTE BLOCK, in one request.

#include <cstring>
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

std::unique_ptr<InputLayout> blockLayout(const PreparedBlock& block,
                                         const std::vector<QueuedStatement>& queue) {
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

}  // namespace

bool queueIsFull(const ConnectionState& state) {
    return state.queue.size() >= kMaxBlockStatements || state.queueTextBytes >= kMaxBlockText ||
           state.queueParameters >= kMaxBlockParameters || state.queueBuffer.size() >= kMaxBlockMessage;
}

void enqueue(ConnectionState& state, PreparedStatement& prepared, const std::vector<Param>& params,
             std::shared_ptr<AffectedSlot> slot, std::uint64_t ticket) {
    QueuedStatement queued;
    queued.prepared = &prepared;
    queued.offset = state.queueBuffer.size();
    queued.layout = bindParameters(prepared, params, state.queueBuffer, queued.offset);
    queued.slot = std::move(slot);
    queued.ticket = ticket;
    for (const auto& piece : prepared.blockPieces) state.queueTextBytes += piece.size() + 8;
    for (const auto& type : prepared.blockTypes) state.queueTextBytes += type.size() + 12;
    state.queueParameters += prepared.inputCount;
    state.queue.push_back(std::move(queued));
}

}  // namespace detail

void Conexao::dropQueue() {
    if (!state_) return;
    auto& state = *state_;
    for (auto& queued : state.queue)
        if (queued.slot && queued.slot->ticket == queued.ticket) queued.slot->pending = false;
    state.queue.clear();
    state.queueBuffer.clear();
    state.queueTextBytes = 0;
    state.queueParameters = 0;
}

void Conexao::sendQueue() {
    if (!state_ || state_->queue.empty()) return;
    auto& state = *state_;
    auto* transaction = state.transaction.get();
    if (!transaction) {
        dropQueue();
        throw DatabaseError("Instruções em lote sem uma transação ativa");
    }
    // A batch of one statement on the embedded engine runs as the statement itself: there is no
    // network to save, and a block costs the engine more than the statement in it.
    if (state.queue.size() == 1 && !settings_.isRemote()) return sendAlone();

    Status status;
    std::vector<const detail::PreparedStatement*> sequence;
    sequence.reserve(state.queue.size());
    for (const auto& queued : state.queue) sequence.push_back(queued.prepared);

    try {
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
        layouts.reserve(state.queue.size());
        for (const auto& queued : state.queue) layouts.push_back(queued.layout);
        auto layoutFound = block.layouts.find(layouts);
        if (layoutFound == block.layouts.end())
            layoutFound = block.layouts.emplace(layouts, detail::blockLayout(block, state.queue)).first;
        const auto& layout = *layoutFound->second;

        auto& input = state.blockInput;
        input.assign(layout.length, 0);
        unsigned field = 0;
        for (const auto& queued : state.queue) {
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
        for (std::size_t i = 0; i < state.queue.size(); ++i) {
            auto& queued = state.queue[i];
            std::int64_t count = 0;
            std::memcpy(&count, output.data() + block.resultOffsets[i], sizeof count);
            affectedRowCount_ += static_cast<std::uint64_t>(count);
            if (!queued.slot || queued.slot->ticket != queued.ticket) continue;
            queued.slot->count = static_cast<std::uint64_t>(count);
            queued.slot->pending = false;
        }
    } catch (const LockWaitEnded&) {
        // A wait for a locked record that ran out or was interrupted: running the statements one
        // by one would wait again.
        dropQueue();
        throw;
    } catch (const DatabaseError&) {
        // A connection that is gone has nothing to run the statements on again.
        try {
            checkConnectionLost(std::current_exception());
        } catch (...) {
            dropQueue();
            throw;
        }
        // The block left nothing behind. Its statements run again one by one, inside a savepoint
        // that is then undone, so that the error reported is the failing statement's own.
        const auto blockError = std::current_exception();
        std::exception_ptr statementError;
        try {
            runDiagnostic();
        } catch (...) {
            statementError = std::current_exception();
        }
        dropQueue();
        std::rethrow_exception(statementError ? statementError : blockError);
    } catch (...) {
        dropQueue();
        throw;
    }
    state.queue.clear();
    state.queueBuffer.clear();
    state.queueTextBytes = 0;
    state.queueParameters = 0;
}

void Conexao::sendAlone() {
    auto& state = *state_;
    const auto& queued = state.queue.front();
    Status status;
    try {
        unsigned char* message = state.queueBuffer.data() + queued.offset;
        runWaitingForLocks([&] {
            queued.prepared->statement->execute(&status, state.transaction.get(),
                                                queued.layout ? queued.layout->metadata.get() : nullptr,
                                                queued.layout ? message : nullptr, nullptr, nullptr);
        });
        const auto count =
            static_cast<std::uint64_t>(queued.prepared->statement->getAffectedRecords(&status));
        ++batchCount_;
        affectedRowCount_ += count;
        if (queued.slot && queued.slot->ticket == queued.ticket) {
            queued.slot->count = count;
            queued.slot->pending = false;
        }
    } catch (const LockWaitEnded&) {
        dropQueue();
        throw;
    } catch (const DatabaseError& error) {
        const std::string text = queued.prepared->text;
        dropQueue();
        checkConnectionLost(std::current_exception());
        throw DatabaseError(std::string(error.what()) + "\nInstrução: " + text, error.iscCodes(),
                            error.sqlState());
    } catch (...) {
        dropQueue();
        throw;
    }
    dropQueue();
}

void Conexao::runDiagnostic() {
    auto& state = *state_;
    auto* transaction = state.transaction.get();
    Status status;
    auto run = [&](const char* sql) {
        state.attachment->execute(&status, transaction, 0, sql, 3, nullptr, nullptr, nullptr, nullptr);
    };
    run("SAVEPOINT DIAGNOSTICO_DO_LOTE");
    std::exception_ptr failure;
    for (const auto& queued : state.queue) {
        try {
            unsigned char* message = state.queueBuffer.data() + queued.offset;
            queued.prepared->statement->execute(&status, transaction,
                                                queued.layout ? queued.layout->metadata.get() : nullptr,
                                                queued.layout ? message : nullptr, nullptr, nullptr);
        } catch (const DatabaseError& error) {
            failure = std::make_exception_ptr(
                DatabaseError(std::string(error.what()) + "\nInstrução: " + queued.prepared->text,
                              error.iscCodes(), error.sqlState()));
            break;
        }
    }
    run("ROLLBACK TO SAVEPOINT DIAGNOSTICO_DO_LOTE");
    run("RELEASE SAVEPOINT DIAGNOSTICO_DO_LOTE");
    if (failure) std::rethrow_exception(failure);
}

}  // namespace banco
