#include "banco/Lote.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "banco/Attachment.h"
#include "banco/Captura.h"
#include "banco/DatabaseError.h"
#include "banco/ReadAhead.h"
#include "banco/SqlText.h"

namespace banco::detail {

using fb::Status;

namespace {

// Limits of one block: well below the server's for statement texts (10 MB) and messages; a
// write that gives back the rows it changes takes about 1 KB of text in a block.
constexpr std::size_t kMaxBlockText = 256 * 1024;
constexpr std::size_t kMaxBlockParameters = 2000;
constexpr std::size_t kMaxBlockMessage = 60 * 1024;
constexpr std::size_t kMaxBlockStatements = 250;
// Statements a block runs, its loops counted in full: their changed rows come back as one text of
// at most kCountCharacters characters each.
constexpr std::size_t kMaxBlockExecuted = 1000;
constexpr std::size_t kCountCharacters = 21;
// A unit of at least this many statements, the same as the unit before it, runs in a loop.
constexpr std::size_t kLoopMinimum = 8;
// What a value of a repeated unit adds to the block's text besides its type: its declaration as a
// parameter and as a variable, and its arm of the loop's CASE (" WHEN 12 THEN :P1234").
constexpr std::size_t kRepeatedValueText = 48;
// What a statement written out adds to the block's text besides its own pieces and types: the name
// of a value after each piece, the declaration of each value, the end of the statement with its
// count.
constexpr std::size_t kValueNameText = 8;
constexpr std::size_t kValueDeclarationText = 12;
constexpr std::size_t kStatementEndText = 32;

bool sameStatement(const BatchedStatement& batched, const PreparedStatement& prepared,
                   const PreparedStatement* draw) {
    return batched.prepared == &prepared && batched.draw == draw;
}

// The units of a batch as the block runs them: a unit with the same statements as the unit before
// it (each row of a routine that writes the same way) is one more pass of a loop over those
// statements, so that the block names their tables once however many units it holds.
struct Segment {
    std::size_t first = 0;   // the first statement of its first pass
    std::size_t length = 0;  // statements in a pass
    std::size_t passes = 1;
};

std::vector<Segment> segmentsOf(std::span<const BatchedStatement> batch) {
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
// it has more than one; the values of a pass are chosen by the loop's counter. A key drawn from a
// generator is one of its values, drawn before the block (see Lote::drawKeys). The changed rows of
// every statement run come back in the order of the batch, as one text ("1,0,3,").
std::string blockText(std::span<const BatchedStatement> batch, const std::vector<Segment>& segments) {
    std::string declarations, variables = "DECLARE VARIABLE I INTEGER;\n", body = "RC = '';\n";
    std::size_t parameter = 0, cursors = 0;
    bool captures = false;
    std::size_t image = 0, images = 0;
    for (const auto& batched : batch)
        if (const auto& captura = batched.prepared->captura) {
            captures = true;
            image = std::max(image, captura->imagem);
            images += 2 * captura->imagem + 1;
        }
    const std::size_t changesText = textoDasMudancas(image, images);
    if (captures) {
        variables += declaracoesDaCaptura(image, changesText);
        body += "CH = '';\n";
    }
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
            for (std::size_t piece = 0; piece + 1 < statement.blockPieces.size(); ++piece)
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
            const auto& prepared = *batch[segment.first + k].prepared;
            const auto& pieces = prepared.blockPieces;
            std::string statement;
            for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
                statement += pieces[piece];
                if (piece + 1 == pieces.size()) continue;
                statement += ":" + values[value++];
            }
            if (prepared.captura) {
                body += fragmentoCapturado(*prepared.captura, statement, cursors++);
            } else {
                // A line break first: the statement may end in a comment.
                body += statement + "\n;\nRC = RC || ROW_COUNT || ',';\n";
            }
        }
        if (segment.passes > 1) body += "I = I + 1;\nEND\n";
    }
    std::string text = "EXECUTE BLOCK ";
    if (!declarations.empty()) text += "(" + declarations + ") ";
    text += "RETURNS (RC VARCHAR(" + std::to_string(kCountCharacters * batch.size()) +
            ") CHARACTER SET OCTETS" + (captures ? ", " + saidasDaCaptura(changesText) : std::string()) +
            ")\nAS\n" + variables + "BEGIN\n" + body + "SUSPEND;\nEND";
    return text;
}

std::uint64_t runBatched(Attachment& attachment, std::vector<unsigned char>& buffer,
                         const BatchedStatement& batched) {
    Status status;
    auto* message = buffer.data() + batched.offset;
    if (batched.draw && !batched.drawn) {
        // The select draws the value, which takes its place as the statement's first value.
        std::vector<unsigned char> drawn(batched.draw->outputLength, 0);
        batched.draw->statement->execute(&status, attachment.transaction(), nullptr, nullptr,
                                         batched.draw->outputMetadata.get(), drawn.data());
        const RowReader reader{drawn, attachment.handle(), attachment.transaction(), funcoes::brasil()};
        const std::int64_t value = columnInteger(reader, batched.draw->columns.front());
        std::memcpy(message + batched.layout->offsets[0], &value, sizeof value);
    }
    batched.prepared->statement->execute(&status, attachment.transaction(),
                                         batched.layout ? batched.layout->metadata.get() : nullptr,
                                         batched.layout ? message : nullptr, nullptr, nullptr);
    return static_cast<std::uint64_t>(batched.prepared->statement->getAffectedRecords(&status));
}

// The statement's text goes with the server's message, so that an error names what failed.
std::exception_ptr namingStatement(const DatabaseError& error, const BatchedStatement& batched) {
    const std::string text =
        batched.draw ? batched.draw->text + "\n" + batched.prepared->text : batched.prepared->text;
    DatabaseError named(std::string(error.what()) + "\nInstrução: " + text, error.iscCodes(),
                        error.sqlState());
    named.setFailedWrite(batched.ticket);
    named.setFailedValues(valueTexts(batched.params));
    return std::make_exception_ptr(named);
}

// The generator a select draws one value from ("select gen_id(G, 1) from RDB$DATABASE", cast or
// not), as its text names it; empty for any other select.
std::string generatorDrawnBy(const std::string& draw) {
    std::string upper;
    for (const char c : draw) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    const auto at = upper.find("GEN_ID");
    if (at == std::string::npos || upper.find("GEN_ID", at + 1) != std::string::npos) return {};
    std::size_t i = at + 6;
    const auto blanks = [&] {
        while (i < upper.size() && std::isspace(static_cast<unsigned char>(upper[i]))) ++i;
    };
    blanks();
    if (i >= upper.size() || upper[i] != '(') return {};
    ++i;
    blanks();
    const std::size_t nameStart = i;
    while (i < upper.size() &&
           (std::isalnum(static_cast<unsigned char>(upper[i])) || upper[i] == '_' || upper[i] == '$'))
        ++i;
    const std::string name = draw.substr(nameStart, i - nameStart);
    blanks();
    if (name.empty() || i >= upper.size() || upper[i] != ',') return {};
    ++i;
    blanks();
    if (i >= upper.size() || upper[i] != '1') return {};
    ++i;
    blanks();
    if (i >= upper.size() || upper[i] != ')') return {};
    return name;
}

// The tables a batch writes, each once, as a message names them ("A, B").
std::string tablesWritten(std::span<const BatchedStatement> batch) {
    std::vector<std::string> tables;
    std::string text;
    for (const auto& batched : batch) {
        std::string table = tableWritten(batched.prepared->text);
        if (table.empty() || std::find(tables.begin(), tables.end(), table) != tables.end()) continue;
        text += (text.empty() ? "" : ", ") + table;
        tables.push_back(std::move(table));
    }
    return text;
}

// What a statement adds to its block's text written out: its pieces, each followed by the name of
// a value (":S12_V3") or by the end of the statement and its count ("RC = RC || ROW_COUNT ..."), and
// the declaration of each of its values (", P1234 TYPE = ?"). Its drawn key is one of its values.
std::size_t textBytesOf(const PreparedStatement& prepared) {
    std::size_t bytes = kStatementEndText;
    for (const auto& piece : prepared.blockPieces) bytes += piece.size() + kValueNameText;
    for (const auto& type : prepared.blockTypes) bytes += type.size() + kValueDeclarationText;
    if (prepared.captura) bytes += prepared.captura->textoAMais;
    return bytes;
}

// A statement's drawn first value, from its message: drawn before the block, or by the statement
// run as itself, it is there either way.
std::optional<Param> drawnOf(const BatchedStatement& batched, const unsigned char* buffer) {
    if (!batched.draw || !batched.layout) return std::nullopt;
    std::int64_t drawn = 0;
    std::memcpy(&drawn, buffer + batched.offset + batched.layout->offsets[0], sizeof drawn);
    return Param{drawn};
}

// Whether a captured statement needs a block to give back what it changes: an insert whose values
// give its image runs as the statement itself.
bool needsBlock(const PreparedStatement& prepared) {
    return prepared.captura && !prepared.captura->semBloco();
}

// The rows a captured statement changed, from what its block gave back (`text` from `position` on)
// and its values.
std::vector<Mudanca> changesOf(const BatchedStatement& batched, const unsigned char* buffer,
                               std::uint64_t rows, std::string_view text, std::size_t& position) {
    const auto& captura = batched.prepared->captura;
    if (!captura || rows == 0) return {};
    const auto drawn = captura->origens.empty() ? std::nullopt : drawnOf(batched, buffer);
    return leMudancas(*captura, rows, text, position, batched.params, drawn ? &*drawn : nullptr);
}

// What a statement that ran as itself changed: an insert's row, from its values.
std::vector<Mudanca> changesOf(const BatchedStatement& batched, const unsigned char* buffer,
                               std::uint64_t rows) {
    std::size_t position = 0;
    return changesOf(batched, buffer, rows, {}, position);
}

}  // namespace

namespace {

// Runs `taking` (a batch taken apart); what it throws (a lost connection) drops the batch first.
template <typename Taking>
Lote::Sent guardedBy(Lote& lote, Taking&& taking) {
    try {
        return taking();
    } catch (...) {
        lote.clear();
        throw;
    }
}

}  // namespace

Lote::Forma Lote::advance(Forma forma, std::span<const BatchedStatement> before,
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
    forma.openText += textBytesOf(prepared);
    for (const auto& type : prepared.blockTypes) forma.openRepeatText += type.size() + kRepeatedValueText;
    return forma;
}

bool Lote::hasRoomFor(const PreparedStatement& prepared, const PreparedStatement* draw,
                      std::uint64_t unit) const {
    if (statements_.empty()) return true;
    const Forma after = advance(forma_, statements_, prepared, draw, unit);
    return statements_.size() < kMaxBlockExecuted &&
           after.written(statements_.size() + 1) <= std::min(kMaxBlockStatements, blockStatementLimit_) &&
           after.text() <= kMaxBlockText && parameters_ + prepared.inputCount <= kMaxBlockParameters &&
           buffer_.size() < kMaxBlockMessage;
}

void Lote::add(PreparedStatement& prepared, const std::vector<Param>& params,
               std::shared_ptr<AffectedSlot> slot, std::uint64_t ticket, std::uint64_t unit,
               std::uint32_t index, PreparedStatement* draw) {
    BatchedStatement batched;
    batched.prepared = &prepared;
    batched.draw = draw;
    batched.unit = unit;
    batched.index = index;
    batched.offset = buffer_.size();
    batched.layout = bindParameters(prepared, params, buffer_, batched.offset);
    // An insert whose values are not all in their columns' exact form reads its image back.
    batched.prepared = &paraOsValores(prepared, params);
    batched.slot = std::move(slot);
    batched.ticket = ticket;
    batched.params = params;
    forma_ = advance(forma_, statements_, *batched.prepared, draw, unit);
    parameters_ += prepared.inputCount;
    statements_.push_back(std::move(batched));
}

void Lote::clear() {
    for (auto& batched : statements_)
        if (batched.slot && batched.slot->ticket == batched.ticket) batched.slot->pending = false;
    statements_.clear();
    buffer_.clear();
    forma_ = {};
    parameters_ = 0;
}

void Lote::dropSent(std::size_t count) {
    statements_.erase(statements_.begin(), statements_.begin() + static_cast<std::ptrdiff_t>(count));
    forma_ = {};
    parameters_ = 0;
    if (statements_.empty()) {
        buffer_.clear();
        return;
    }
    // The messages of the statements still batched move to the front of the buffer.
    const std::size_t sent = statements_.front().offset;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(sent));
    for (auto& batched : statements_) batched.offset -= sent;
    for (std::size_t i = 0; i < statements_.size(); ++i) {
        forma_ = advance(forma_, std::span(statements_).first(i), *statements_[i].prepared,
                         statements_[i].draw, statements_[i].unit);
        parameters_ += statements_[i].prepared->inputCount;
    }
}

void Lote::countStatement(const BatchedStatement& batched, Executed executed, const Counted& counted) {
    if (batched.slot && batched.slot->ticket == batched.ticket) {
        batched.slot->count = executed.rows;
        batched.slot->pending = false;
    }
    if (counted) counted(batched, std::move(executed));
}

Lote::Sent Lote::send(std::size_t count, OnFailure onFailure, const Counted& counted) {
    count = std::min(count, statements_.size());
    if (count == 0) return {};
    if (!attachment_.inTransaction()) {
        clear();
        throw DatabaseError("Instruções em lote sem uma transação ativa");
    }
    try {
        // A batch of one statement on the embedded engine runs as the statement itself: there is
        // no network to save, and a block costs the engine more than the statement in it.
        if (count == 1 && !attachment_.settings().isRemote()) {
            runAlone(statements_.front(), counted);
        } else {
            runBlock(count, counted);
        }
    } catch (const LockWaitEnded&) {
        // A wait for a locked record that ran out, was interrupted or met a committed change:
        // running the statements again would wait again, or undo that change. Nothing of the batch
        // stays.
        clear();
        throw;
    } catch (const LockMet&) {
        // A block of many units met a record another connection holds: it left nothing behind, and
        // its units run one by one, so that the one that meets the lock is the one that waits for it
        // (and is told), and the units before it stay.
        return settle(count, guardedBy(*this, [&] {
                          return applyUnitByUnit(count, counted, onFailure == OnFailure::UndoFailingUnits);
                      }));
    } catch (const DatabaseError& error) {
        // A block names at most 255 tables (each statement one or more): refused before it ran,
        // it goes in two halves, and later blocks write no more statements than half of it.
        if (error.hasCode(isc_too_many_contexts) && count > 1) {
            const std::size_t half = count / 2;
            std::size_t written = 0;
            for (const auto& segment : segmentsOf(std::span(statements_).first(count)))
                written += segment.length;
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
        const auto blockError = std::current_exception();
        return settle(count, guardedBy(*this, [&] {
                          return onFailure == OnFailure::NameTheStatement
                                     ? nameTheStatement(count, blockError)
                                     : applyUnitByUnit(count, counted,
                                                       onFailure == OnFailure::UndoFailingUnits);
                      }));
    } catch (...) {
        clear();
        throw;
    }
    dropSent(count);
    return {count, 0, nullptr};
}

// What a batch taken apart left: applied whole, its statements leave the batch; stopped at a
// failing unit, the rest of the batch goes with it.
Lote::Sent Lote::settle(std::size_t count, Sent sent) {
    if (sent) {
        dropSent(count);
    } else {
        clear();
    }
    return sent;
}

void Lote::runAlone(const BatchedStatement& batched, const Counted& counted) {
    unitRunning_ = batched.unit;
    struct NotRunning {
        std::uint64_t& unit;
        ~NotRunning() { unit = 0; }
    } notRunning{unitRunning_};
    // A statement that gives back the rows it changes runs in a block of its own.
    if (needsBlock(*batched.prepared)) {
        drawKeys(0, 1);
        auto executed =
            executeBlock(std::span(statements_).first(1), buffer_.data(), attachment_.transaction(),
                         /*oneTurn=*/false);
        ++batches_;
        countStatement(batched, std::move(executed.front()), counted);
        return;
    }
    std::uint64_t rows = 0;
    attachment_.runWaitingForLocks([&] { rows = runBatched(attachment_, buffer_, batched); },
                                   tableWritten(batched.prepared->text));
    ++batches_;
    countStatement(batched, {rows, changesOf(batched, buffer_.data(), rows)}, counted);
}

Lote::Executed Lote::runOnItsOwn(PreparedStatement& prepared, const std::vector<Param>& params,
                                 Firebird::ITransaction* transaction) {
    std::vector<unsigned char> buffer;
    BatchedStatement batched;
    batched.layout = bindParameters(prepared, params, buffer, 0);
    batched.prepared = &paraOsValores(prepared, params);
    batched.params = params;
    auto executed = executeBlock(std::span(&batched, 1), buffer.data(), transaction, /*oneTurn=*/false);
    return std::move(executed.front());
}

// The keys the first `count` statements draw are drawn now, before their block, and kept in their
// messages: a block that is refused and taken apart runs its statements again with the same keys,
// so that the units that stay have the keys one by one gives them. Each generator gives the keys of
// a block in one request (gen_id(G, n)), in the order of the statements, as one by one draws them.
void Lote::drawKeys(std::size_t first, std::size_t count) {
    std::map<std::string, std::vector<BatchedStatement*>> byGenerator;
    for (std::size_t i = first; i < first + count; ++i) {
        auto& batched = statements_[i];
        if (!batched.draw || batched.drawn) continue;
        byGenerator[generatorDrawnBy(batched.draw->text)].push_back(&batched);
    }
    Status status;
    auto* transaction = attachment_.transaction();
    for (auto& [generator, statements] : byGenerator) {
        if (generator.empty()) {
            // A select of another shape draws its own value, statement by statement.
            for (auto* batched : statements) {
                std::vector<unsigned char> drawn(batched->draw->outputLength, 0);
                batched->draw->statement->execute(&status, transaction, nullptr, nullptr,
                                                  batched->draw->outputMetadata.get(), drawn.data());
                const RowReader reader{drawn, attachment_.handle(), transaction, funcoes::brasil()};
                const std::int64_t value = columnInteger(reader, batched->draw->columns.front());
                std::memcpy(buffer_.data() + batched->offset + batched->layout->offsets[0], &value,
                            sizeof value);
                batched->drawn = true;
            }
            continue;
        }
        auto& reserve =
            attachment_.prepare("select gen_id(" + generator + ", cast(? as bigint)) KEYS from RDB$DATABASE");
        std::vector<unsigned char> input;
        const auto* layout =
            bindParameters(reserve, {Param{static_cast<std::int64_t>(statements.size())}}, input);
        std::vector<unsigned char> row(reserve.outputLength, 0);
        reserve.statement->execute(&status, transaction, layout->metadata.get(), input.data(),
                                   reserve.outputMetadata.get(), row.data());
        const RowReader reader{row, attachment_.handle(), transaction, funcoes::brasil()};
        std::int64_t value =
            columnInteger(reader, reserve.columns.front()) - static_cast<std::int64_t>(statements.size());
        for (auto* batched : statements) {
            ++value;
            std::memcpy(buffer_.data() + batched->offset + batched->layout->offsets[0], &value, sizeof value);
            batched->drawn = true;
        }
    }
}

void Lote::runBlock(std::size_t count, const Counted& counted) {
    drawKeys(0, count);
    auto executed =
        executeBlock(std::span(statements_).first(count), buffer_.data(), attachment_.transaction(),
                     /*oneTurn=*/count > 1);
    ++batches_;
    for (std::size_t i = 0; i < count; ++i) countStatement(statements_[i], std::move(executed[i]), counted);
}

std::vector<Lote::Executed> Lote::executeBlock(std::span<const BatchedStatement> batch,
                                               const unsigned char* buffer,
                                               Firebird::ITransaction* transaction, bool oneTurn) {
    const std::size_t count = batch.size();
    Status status;
    StatementCache::BlockKey sequence;
    sequence.reserve(count);
    for (const auto& batched : batch) sequence.emplace_back(batched.prepared, batched.draw);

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
    for (const auto& batched : batch) {
        layouts.push_back(batched.layout);
        // A drawn first value is the block's own variable, not one of its parameters.
        parts.push_back({batched.layout, buffer + batched.offset});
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
    attachment_.runWaitingForLocks(
        [&] {
            block->prepared->statement->execute(&status, transaction, layout.metadata.get(),
                                                input.empty() ? nullptr : input.data(),
                                                block->prepared->outputMetadata.get(), output.data());
        },
        tablesWritten(batch), oneTurn);
    // "1,0,3,": the changed rows of each statement run, in the order of the batch.
    std::vector<Executed> executed(count);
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
        executed[i++].rows = rows;
        rows = 0;
    }
    if (i != count) throw DatabaseError("O bloco de instruções devolveu contagens incompletas");
    // The rows each statement changed, statement after statement: what overflowed into the blob
    // first.
    const auto& columns = block->prepared->columns;
    if (columns.size() < 3) return executed;
    const RowReader reader{output, attachment_.handle(), transaction, funcoes::brasil()};
    // What overflowed into the blob CB, then into CM, then what CH holds.
    std::string changes = columnIsNull(reader, columns[2]) ? std::string() : columnText(reader, columns[2]);
    if (columns.size() > 3 && !columnIsNull(reader, columns[3])) {
        std::uint16_t middleLength = 0;
        std::memcpy(&middleLength, output.data() + columns[3].offset, sizeof middleLength);
        changes.append(reinterpret_cast<const char*>(output.data() + columns[3].offset + sizeof middleLength),
                       middleLength);
    }
    std::uint16_t changesLength = 0;
    std::memcpy(&changesLength, output.data() + columns[1].offset, sizeof changesLength);
    changes.append(reinterpret_cast<const char*>(output.data() + columns[1].offset + sizeof changesLength),
                   changesLength);
    std::size_t position = 0;
    for (std::size_t k = 0; k < count; ++k)
        executed[k].mudancas = changesOf(batch[k], buffer, executed[k].rows, changes, position);
    return executed;
}

// The batch runs again one unit at a time, each under a savepoint, so that the units before a
// failing one stay and its error is the failing statement's own. A statement that meets a locked
// record waits for it, as its unit. With `goOn`, a unit the database refuses is undone alone and
// the next units run.
Lote::Sent Lote::applyUnitByUnit(std::size_t count, const Counted& counted, bool goOn) {
    std::vector<std::pair<std::uint64_t, std::exception_ptr>> undone;
    struct NotRunning {
        std::uint64_t& unit;
        ~NotRunning() { unit = 0; }
    } notRunning{unitRunning_};
    std::size_t i = 0;
    while (i < count) {
        const std::uint64_t unit = statements_[i].unit;
        const std::size_t first = i;
        std::vector<Executed> rows;
        unitRunning_ = unit;
        attachment_.run("SAVEPOINT LOTE_DA_UNIDADE");
        const auto undoUnit = [&] {
            attachment_.run("ROLLBACK TO SAVEPOINT LOTE_DA_UNIDADE");
            attachment_.run("RELEASE SAVEPOINT LOTE_DA_UNIDADE");
        };
        try {
            for (; i < count && statements_[i].unit == unit; ++i) {
                if (needsBlock(*statements_[i].prepared)) {
                    drawKeys(i, 1);
                    auto executed = executeBlock(std::span(statements_).subspan(i, 1), buffer_.data(),
                                                 attachment_.transaction(), /*oneTurn=*/false);
                    rows.push_back(std::move(executed.front()));
                    continue;
                }
                std::uint64_t changed = 0;
                attachment_.runWaitingForLocks(
                    [&] { changed = runBatched(attachment_, buffer_, statements_[i]); },
                    tableWritten(statements_[i].prepared->text));
                rows.push_back({changed, changesOf(statements_[i], buffer_.data(), changed)});
            }
        } catch (const LockWaitEnded&) {
            // The wait of this unit's statement ended: the unit is where the batch stops.
            const auto failure = std::current_exception();
            undoUnit();
            return {first, unit, failure};
        } catch (const DatabaseError& error) {
            attachment_.checkConnectionLost(std::current_exception());
            const auto failure = namingStatement(error, statements_[i]);
            undoUnit();
            if (!goOn) return {first, unit, failure};
            undone.emplace_back(unit, failure);
            for (; i < count && statements_[i].unit == unit; ++i)
                if (statements_[i].slot && statements_[i].slot->ticket == statements_[i].ticket)
                    statements_[i].slot->pending = false;
            continue;
        }
        attachment_.run("RELEASE SAVEPOINT LOTE_DA_UNIDADE");
        for (std::size_t k = 0; k < rows.size(); ++k)
            countStatement(statements_[first + k], std::move(rows[k]), counted);
    }
    // Every statement ran on its own (or its unit was undone): what failed was the block, or the
    // units undone.
    ++batches_;
    Sent sent{count, 0, nullptr};
    sent.undone = std::move(undone);
    return sent;
}

Lote::Sent Lote::nameTheStatement(std::size_t count, const std::exception_ptr& blockError) {
    attachment_.run("SAVEPOINT DIAGNOSTICO_DO_LOTE");
    Sent sent{0, statements_.front().unit, blockError};
    for (std::size_t i = 0; i < count; ++i) {
        try {
            runBatched(attachment_, buffer_, statements_[i]);
        } catch (const DatabaseError& error) {
            attachment_.checkConnectionLost(std::current_exception());
            sent = {0, statements_[i].unit, namingStatement(error, statements_[i])};
            break;
        }
    }
    attachment_.run("ROLLBACK TO SAVEPOINT DIAGNOSTICO_DO_LOTE");
    attachment_.run("RELEASE SAVEPOINT DIAGNOSTICO_DO_LOTE");
    return sent;
}

}  // namespace banco::detail
