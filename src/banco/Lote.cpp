#include "banco/Lote.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "banco/Attachment.h"
#include "banco/DatabaseError.h"

namespace banco::detail {

using fb::Status;

namespace {

// Limits of one block: well below the server's for statement texts and messages.
constexpr std::size_t kMaxBlockText = 128 * 1024;
constexpr std::size_t kMaxBlockParameters = 2000;
constexpr std::size_t kMaxBlockMessage = 60 * 1024;
constexpr std::size_t kMaxBlockStatements = 250;
// Statements a block runs, its loops counted in full: their changed rows come back as one text of
// at most kCountCharacters characters each.
constexpr std::size_t kMaxBlockExecuted = 1000;
constexpr std::size_t kCountCharacters = 21;
// A unit of at least this many statements, the same as the unit before it, runs in a loop.
constexpr std::size_t kLoopMinimum = 8;
// What a value of a repeated unit adds to the block's text: its declaration and its arm of the
// loop's CASE.
constexpr std::size_t kRepeatedValueText = 48;

bool sameStatement(const QueuedStatement& queued, const PreparedStatement& prepared,
                   const PreparedStatement* draw) {
    return queued.prepared == &prepared && queued.draw == draw;
}

// The units of a batch as the block runs them: a unit with the same statements as the unit before
// it (each row of a routine that writes the same way) is one more pass of a loop over those
// statements, so that the block names their tables once however many units it holds.
struct Segment {
    std::size_t first = 0;   // the first statement of its first pass
    std::size_t length = 0;  // statements in a pass
    std::size_t passes = 1;
};

std::vector<Segment> segmentsOf(std::span<const QueuedStatement> batch) {
    std::vector<Segment> segments;
    for (std::size_t start = 0; start < batch.size();) {
        std::size_t end = start + 1;
        while (end < batch.size() && batch[end].unit == batch[start].unit) ++end;
        const std::size_t length = end - start;
        bool repeats = !segments.empty() && segments.back().length == length && length >= kLoopMinimum;
        for (std::size_t k = 0; repeats && k < length; ++k)
            repeats = sameStatement(batch[segments.back().first + k], *batch[start + k].prepared,
                                    batch[start + k].draw);
        if (repeats) {
            ++segments.back().passes;
        } else {
            segments.push_back({start, length, 1});
        }
        start = end;
    }
    return segments;
}

// The block of a batch: each segment's statements are written once, in a loop over its passes when
// it has more than one; the values of a pass are chosen by the loop's counter. The changed rows of
// every statement run come back in the order of the queue, as one text ("1,0,3,").
std::string blockText(std::span<const QueuedStatement> batch, const std::vector<Segment>& segments) {
    std::string declarations, variables = "DECLARE VARIABLE I INTEGER;\n", body = "RC = '';\n";
    std::size_t parameter = 0;
    const auto input = [&](const std::string& type) {
        std::string name = "P" + std::to_string(parameter++);
        declarations += (declarations.empty() ? "" : ", ") + name + " " + type + " = ?";
        return name;
    };
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const Segment& segment = segments[s];
        const std::string prefix = "S" + std::to_string(s) + "_";
        // The types of the values of one pass, in the order of its statements.
        std::vector<std::string> types;
        for (std::size_t k = 0; k < segment.length; ++k) {
            const auto& statement = *batch[segment.first + k].prepared;
            for (std::size_t piece = batch[segment.first + k].draw ? 1 : 0;
                 piece + 1 < statement.blockPieces.size(); ++piece)
                types.push_back(statement.blockTypes[piece]);
        }
        std::vector<std::vector<std::string>> inputs(segment.passes);
        for (auto& pass : inputs)
            for (const auto& type : types) pass.push_back(input(type));
        std::vector<std::string> values = inputs.front();
        if (segment.passes > 1) {
            body += "I = 0;\nWHILE (I < " + std::to_string(segment.passes) + ") DO BEGIN\n";
            for (std::size_t j = 0; j < types.size(); ++j) {
                values[j] = prefix + "V" + std::to_string(j);
                variables += "DECLARE VARIABLE " + values[j] + " " + types[j] + ";\n";
                body += values[j] + " = CASE I";
                for (std::size_t pass = 0; pass < segment.passes; ++pass)
                    body += " WHEN " + std::to_string(pass) + " THEN :" + inputs[pass][j];
                body += " END;\n";
            }
        }
        std::size_t value = 0;
        for (std::size_t k = 0; k < segment.length; ++k) {
            const auto& queued = batch[segment.first + k];
            const auto& pieces = queued.prepared->blockPieces;
            std::string drawn;
            if (queued.draw) {
                drawn = prefix + "G" + std::to_string(k);
                variables += "DECLARE VARIABLE " + drawn + " BIGINT;\n";
                body += queued.draw->text + "\nINTO :" + drawn + ";\n";
            }
            for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
                body += pieces[piece];
                if (piece + 1 == pieces.size()) continue;
                body += ":" + (queued.draw && piece == 0 ? drawn : values[value++]);
            }
            // A line break first: the statement may end in a comment.
            body += "\n;\nRC = RC || ROW_COUNT || ',';\n";
        }
        if (segment.passes > 1) body += "I = I + 1;\nEND\n";
    }
    std::string text = "EXECUTE BLOCK ";
    if (!declarations.empty()) text += "(" + declarations + ") ";
    text += "RETURNS (RC VARCHAR(" + std::to_string(kCountCharacters * batch.size()) +
            ") CHARACTER SET OCTETS)\nAS\n" + variables + "BEGIN\n" + body + "SUSPEND;\nEND";
    return text;
}

std::uint64_t runQueued(Attachment& attachment, std::vector<unsigned char>& buffer,
                        const QueuedStatement& queued) {
    Status status;
    auto* message = buffer.data() + queued.offset;
    if (queued.draw) {
        // The select draws the value, which takes its place as the statement's first value.
        std::vector<unsigned char> drawn(queued.draw->outputLength, 0);
        queued.draw->statement->execute(&status, attachment.transaction(), nullptr, nullptr,
                                        queued.draw->outputMetadata.get(), drawn.data());
        const RowReader reader{drawn, attachment.handle(), attachment.transaction(), funcoes::brasil()};
        const std::int64_t value = columnInteger(reader, queued.draw->columns.front());
        std::memcpy(message + queued.layout->offsets[0], &value, sizeof value);
    }
    queued.prepared->statement->execute(&status, attachment.transaction(),
                                        queued.layout ? queued.layout->metadata.get() : nullptr,
                                        queued.layout ? message : nullptr, nullptr, nullptr);
    return static_cast<std::uint64_t>(queued.prepared->statement->getAffectedRecords(&status));
}

// The statement's text goes with the server's message, so that an error names what failed.
std::exception_ptr namingStatement(const DatabaseError& error, const QueuedStatement& queued) {
    const std::string text =
        queued.draw ? queued.draw->text + "\n" + queued.prepared->text : queued.prepared->text;
    DatabaseError named(std::string(error.what()) + "\nInstrução: " + text, error.iscCodes(),
                        error.sqlState());
    named.setFailedWrite(queued.ticket);
    return std::make_exception_ptr(named);
}

// What a statement adds to its block's text written out.
std::size_t textBytesOf(const PreparedStatement& prepared, const PreparedStatement* draw) {
    std::size_t bytes = draw ? draw->text.size() + 48 : 0;
    for (const auto& piece : prepared.blockPieces) bytes += piece.size() + 8;
    for (const auto& type : prepared.blockTypes) bytes += type.size() + 12;
    return bytes;
}

}  // namespace

Lote::Forma Lote::advance(Forma forma, std::span<const QueuedStatement> before,
                          const PreparedStatement& prepared, const PreparedStatement* draw,
                          std::uint64_t unit) {
    const std::size_t index = before.size();
    if (index == 0 || before.back().unit != unit) {
        if (index > 0) {
            // The unit before ends: it is a repetition only when whole.
            const std::size_t length = index - forma.unitStart;
            const bool repeats = forma.repeating && length == forma.previousLength;
            forma.closedText += repeats ? forma.openRepeatText : forma.openText;
            forma.closedWritten += repeats ? 0 : length;
            forma.previousStart = forma.unitStart;
            forma.previousLength = length;
        }
        forma.unitStart = index;
        forma.repeating = index > 0 && forma.previousLength >= kLoopMinimum;
        forma.openText = forma.openRepeatText = 0;
    }
    const std::size_t position = index - forma.unitStart;
    forma.repeating = forma.repeating && position < forma.previousLength &&
                      sameStatement(before[forma.previousStart + position], prepared, draw);
    forma.openText += textBytesOf(prepared, draw);
    for (const auto& type : prepared.blockTypes) forma.openRepeatText += type.size() + kRepeatedValueText;
    return forma;
}

bool Lote::hasRoomFor(const PreparedStatement& prepared, const PreparedStatement* draw,
                      std::uint64_t unit) const {
    if (queue_.empty()) return true;
    const Forma after = advance(forma_, queue_, prepared, draw, unit);
    return queue_.size() < kMaxBlockExecuted &&
           after.written(queue_.size() + 1) <= std::min(kMaxBlockStatements, blockStatementLimit_) &&
           after.text() <= kMaxBlockText && parameters_ + prepared.inputCount <= kMaxBlockParameters &&
           buffer_.size() < kMaxBlockMessage;
}

void Lote::add(PreparedStatement& prepared, const std::vector<Param>& params,
               std::shared_ptr<AffectedSlot> slot, std::uint64_t ticket, std::uint64_t unit,
               std::uint32_t index, PreparedStatement* draw) {
    QueuedStatement queued;
    queued.prepared = &prepared;
    queued.draw = draw;
    queued.unit = unit;
    queued.index = index;
    queued.offset = buffer_.size();
    queued.layout = bindParameters(prepared, params, buffer_, queued.offset);
    queued.slot = std::move(slot);
    queued.ticket = ticket;
    forma_ = advance(forma_, queue_, prepared, draw, unit);
    parameters_ += prepared.inputCount;
    queue_.push_back(std::move(queued));
}

void Lote::clear() {
    for (auto& queued : queue_)
        if (queued.slot && queued.slot->ticket == queued.ticket) queued.slot->pending = false;
    queue_.clear();
    buffer_.clear();
    forma_ = {};
    parameters_ = 0;
}

void Lote::dropSent(std::size_t count) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
    forma_ = {};
    parameters_ = 0;
    if (queue_.empty()) {
        buffer_.clear();
        return;
    }
    // The messages of the statements still queued move to the front of the buffer.
    const std::size_t sent = queue_.front().offset;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(sent));
    for (auto& queued : queue_) queued.offset -= sent;
    for (std::size_t i = 0; i < queue_.size(); ++i) {
        forma_ =
            advance(forma_, std::span(queue_).first(i), *queue_[i].prepared, queue_[i].draw, queue_[i].unit);
        parameters_ += queue_[i].prepared->inputCount;
    }
}

void Lote::countStatement(const QueuedStatement& queued, std::uint64_t rows, const Counted& counted) {
    if (queued.slot && queued.slot->ticket == queued.ticket) {
        queued.slot->count = rows;
        queued.slot->pending = false;
    }
    if (counted) counted(queued, rows);
}

Lote::Sent Lote::send(std::size_t count, OnFailure onFailure, const Counted& counted) {
    count = std::min(count, queue_.size());
    if (count == 0) return {};
    if (!attachment_.inTransaction()) {
        clear();
        throw DatabaseError("Instruções em lote sem uma transação ativa");
    }
    try {
        // A batch of one statement on the embedded engine runs as the statement itself: there is
        // no network to save, and a block costs the engine more than the statement in it.
        if (count == 1 && !attachment_.settings().isRemote()) {
            runAlone(queue_.front(), counted);
        } else {
            runBlock(count, counted);
        }
    } catch (const LockWaitEnded&) {
        // A wait for a locked record that ran out or was interrupted: running the statements again
        // would wait again. Nothing of the batch stays.
        clear();
        throw;
    } catch (const DatabaseError& error) {
        // A block names at most 255 tables (each statement one or more): refused before it ran,
        // it goes in two halves, and later blocks write no more statements than half of it.
        if (error.hasCode(isc_too_many_contexts) && count > 1) {
            const std::size_t half = count / 2;
            std::size_t written = 0;
            for (const auto& segment : segmentsOf(std::span(queue_).first(count))) written += segment.length;
            blockStatementLimit_ = std::max<std::size_t>(1, std::min(blockStatementLimit_, written / 2));
            const Sent first = send(half, onFailure, counted);
            if (!first) return first;
            Sent second = send(count - half, onFailure, counted);
            second.applied += first.applied;
            second.undone.insert(second.undone.begin(), first.undone.begin(), first.undone.end());
            return second;
        }
        try {
            attachment_.checkConnectionLost(std::current_exception());
        } catch (...) {
            clear();
            throw;
        }
        // The block (or the statement) left nothing behind.
        Sent sent;
        try {
            sent = onFailure == OnFailure::NameTheStatement
                       ? nameTheStatement(count, std::current_exception())
                       : applyUnitByUnit(count, counted, onFailure == OnFailure::UndoFailingUnits);
        } catch (...) {
            clear();
            throw;
        }
        if (sent) {
            dropSent(count);
        } else {
            clear();
        }
        return sent;
    } catch (...) {
        clear();
        throw;
    }
    dropSent(count);
    return {count, 0, nullptr, {}};
}

void Lote::runAlone(const QueuedStatement& queued, const Counted& counted) {
    std::uint64_t rows = 0;
    attachment_.runWaitingForLocks([&] { rows = runQueued(attachment_, buffer_, queued); });
    ++batches_;
    countStatement(queued, rows, counted);
}

void Lote::runBlock(std::size_t count, const Counted& counted) {
    auto* transaction = attachment_.transaction();
    const std::span<const QueuedStatement> batch(queue_.data(), count);
    Status status;
    StatementCache::BlockKey sequence;
    sequence.reserve(count);
    for (const auto& queued : batch) sequence.emplace_back(queued.prepared, queued.draw);

    auto& cache = attachment_.cache();
    PreparedBlock* block = cache.block(sequence);
    if (!block) {
        PreparedBlock fresh;
        fresh.prepared = StatementCache::prepareUncached(attachment_.get(), transaction,
                                                         blockText(batch, segmentsOf(batch)));
        fresh.countsOffset = fresh.prepared->columns.front().offset;
        block = &cache.keepBlock(sequence, std::move(fresh));
    }

    std::vector<const InputLayout*> layouts;
    std::vector<MessagePart> parts;
    layouts.reserve(count);
    parts.reserve(count);
    for (const auto& queued : batch) {
        layouts.push_back(queued.layout);
        // A drawn first value is the block's own variable, not one of its parameters.
        parts.push_back({queued.layout, buffer_.data() + queued.offset, queued.draw != nullptr});
    }
    auto layoutFound = block->layouts.find(layouts);
    if (layoutFound == block->layouts.end())
        layoutFound =
            block->layouts.emplace(layouts, mergedLayout(block->prepared->inputMetadata.get(), parts)).first;
    const auto& layout = *layoutFound->second;

    auto& input = blockInput_;
    fillMerged(layout, parts, input);
    auto& output = blockOutput_;
    output.assign(block->prepared->outputLength, 0);
    attachment_.runWaitingForLocks([&] {
        block->prepared->statement->execute(&status, transaction, layout.metadata.get(),
                                            input.empty() ? nullptr : input.data(),
                                            block->prepared->outputMetadata.get(), output.data());
    });
    ++batches_;
    // "1,0,3,": the changed rows of each statement run, in the order of the queue.
    const unsigned char* counts = output.data() + block->countsOffset;
    std::uint16_t length = 0;
    std::memcpy(&length, counts, sizeof length);
    std::uint64_t rows = 0;
    std::size_t i = 0;
    for (std::size_t k = 0; k < length && i < count; ++k) {
        const char c = static_cast<char>(counts[sizeof length + k]);
        if (c != ',') {
            rows = rows * 10 + static_cast<std::uint64_t>(c - '0');
            continue;
        }
        countStatement(batch[i++], rows, counted);
        rows = 0;
    }
    if (i != count) throw DatabaseError("O bloco de instruções devolveu contagens incompletas");
}

// The batch runs again one unit at a time, each under a savepoint, so that the units before a
// failing one stay and its error is the failing statement's own. With `goOn`, the failing unit is
// undone alone and the next units run.
Lote::Sent Lote::applyUnitByUnit(std::size_t count, const Counted& counted, bool goOn) {
    std::vector<std::pair<std::uint64_t, std::exception_ptr>> undone;
    std::size_t i = 0;
    while (i < count) {
        const std::uint64_t unit = queue_[i].unit;
        const std::size_t first = i;
        std::vector<std::uint64_t> rows;
        attachment_.run("SAVEPOINT LOTE_DA_UNIDADE");
        try {
            for (; i < count && queue_[i].unit == unit; ++i)
                rows.push_back(runQueued(attachment_, buffer_, queue_[i]));
        } catch (const DatabaseError& error) {
            attachment_.checkConnectionLost(std::current_exception());
            const auto failure = namingStatement(error, queue_[i]);
            attachment_.run("ROLLBACK TO SAVEPOINT LOTE_DA_UNIDADE");
            attachment_.run("RELEASE SAVEPOINT LOTE_DA_UNIDADE");
            if (!goOn) return {first, unit, failure, {}};
            undone.emplace_back(unit, failure);
            for (; i < count && queue_[i].unit == unit; ++i)
                if (queue_[i].slot && queue_[i].slot->ticket == queue_[i].ticket)
                    queue_[i].slot->pending = false;
            continue;
        }
        attachment_.run("RELEASE SAVEPOINT LOTE_DA_UNIDADE");
        for (std::size_t k = 0; k < rows.size(); ++k) countStatement(queue_[first + k], rows[k], counted);
    }
    // Every statement ran on its own (or its unit was undone): what failed was the block, or the
    // units undone.
    ++batches_;
    Sent sent{count, 0, nullptr, {}};
    sent.undone = std::move(undone);
    return sent;
}

Lote::Sent Lote::nameTheStatement(std::size_t count, const std::exception_ptr& blockError) {
    attachment_.run("SAVEPOINT DIAGNOSTICO_DO_LOTE");
    Sent sent{0, queue_.front().unit, blockError, {}};
    for (std::size_t i = 0; i < count; ++i) {
        try {
            runQueued(attachment_, buffer_, queue_[i]);
        } catch (const DatabaseError& error) {
            attachment_.checkConnectionLost(std::current_exception());
            sent = {0, queue_[i].unit, namingStatement(error, queue_[i]), {}};
            break;
        }
    }
    attachment_.run("ROLLBACK TO SAVEPOINT DIAGNOSTICO_DO_LOTE");
    attachment_.run("RELEASE SAVEPOINT DIAGNOSTICO_DO_LOTE");
    return sent;
}

}  // namespace banco::detail
