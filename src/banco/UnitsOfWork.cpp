#include "banco/UnitsOfWork.h"

#include <stdexcept>

#include "banco/Attachment.h"
#include "banco/DatabaseError.h"
#include "banco/Lote.h"
#include "banco/ReadAhead.h"
#include "banco/Result.h"
#include "banco/SqlText.h"

namespace banco {

using fb::Status;
using Clock = std::chrono::steady_clock;

namespace {
constexpr const char* kUnitSavepoint = "UNIDADE_DE_TRABALHO";
// Units that may be refused alone go first in a batch of this many, then in batches twice as large
// each time the database refuses none of them: a batch it refuses is taken apart unit by unit, a few
// requests each, and a workbook whose first rows it refuses (a table that holds them already) costs
// little so. A refusal starts them small again.
constexpr std::size_t kFirstRefusableBatch = 8;

bool settled(UnitState state) {
    return state == UnitState::Committed || state == UnitState::Undone || state == UnitState::Lost ||
           state == UnitState::Uncertain;
}
}  // namespace

std::uint64_t UnitOutcome::changedRows() const {
    std::uint64_t total = 0;
    for (const auto count : rows) total += count;
    return total;
}

UnitsOfWork::UnitsOfWork(detail::Attachment& attachment, detail::Lote& lote, ReadAhead& readAhead)
    : attachment_(attachment), lote_(lote), readAhead_(readAhead) {
    attachment_.setTransactionLost([this] { transactionLost(); });
}

UnitsOfWork::~UnitsOfWork() { attachment_.setTransactionLost(nullptr); }

void UnitsOfWork::reset() {
    if (open_) throw std::logic_error("a new run while a unit of work is open");
    outcomes_.clear();
    unsettled_ = 0;
    settledPrefix_ = 0;
    lastCommitted_ = 0;
    lastFailed_ = 0;
    failure_.reset();
    commitFoundOut_ = {};
    keepGoing_ = false;
    refusable_.clear();
    refusedStatements_ = 0;
    refusableLimit_ = kFirstRefusableBatch;
    atOnce_ = false;
    atOnceUnit_ = atOnceWrites_ = 0;
    batchesTakenApart_ = 0;
    unitsInGroup_ = 0;
    groupStart_ = Clock::now();
    attachment_.hold();
}

void UnitsOfWork::endRun() {
    refusable_.clear();
    attachment_.release();
}

const std::exception_ptr& UnitsOfWork::connectionLost() const { return attachment_.loss(); }

UnitOutcome* UnitsOfWork::current() { return open_ ? &at(tag_) : nullptr; }

const UnitOutcome* UnitsOfWork::outcome(std::uint64_t tag) const {
    return tag >= 1 && tag <= outcomes_.size() ? &outcomes_[tag - 1] : nullptr;
}

bool UnitsOfWork::inTransaction() const { return attachment_.inTransaction(); }

void UnitsOfWork::startTransaction(const TTransactionDesc& descriptor) {
    onDemand_.reset();
    attachment_.startTransaction(static_cast<int>(descriptor.IsolationLevel));
}

void UnitsOfWork::startTransactionOnDemand(const TTransactionDesc& descriptor) { onDemand_ = descriptor; }

void UnitsOfWork::cancelTransactionOnDemand() { onDemand_.reset(); }

void UnitsOfWork::ensureTransaction() {
    if (!onDemand_ || inTransaction()) return;
    const auto descriptor = *onDemand_;
    onDemand_.reset();
    startTransaction(descriptor);
    if (open_) beganTransaction_ = true;
}

// Units move from one state to another from the first unsettled one on.
void UnitsOfWork::settle(UnitState from, UnitState to) {
    for (std::size_t i = unsettled_; i < outcomes_.size(); ++i)
        if (outcomes_[i].state == from) outcomes_[i].state = to;
    advance();
}

// Each unit is passed once by each mark: a unit's end costs no scan of the group it waits in.
void UnitsOfWork::advance() {
    while (unsettled_ < outcomes_.size() && settled(outcomes_[unsettled_].state)) ++unsettled_;
    // The last unit committed with every unit before it committed or undone: a unit that ran
    // nothing is committed at its end, while the ones before it may still wait for their commit.
    for (; settledPrefix_ < outcomes_.size(); ++settledPrefix_) {
        const auto state = outcomes_[settledPrefix_].state;
        if (state != UnitState::Committed && state != UnitState::Undone) break;
        if (state == UnitState::Committed) lastCommitted_ = outcomes_[settledPrefix_].tag;
    }
}

void UnitsOfWork::transactionLost() {
    lote_.clear();
    refusable_.clear();
    ended_ = 0;
    savepoint_ = beganTransaction_ = false;
    settle(UnitState::Ended, UnitState::Lost);
    settle(UnitState::Open, UnitState::Lost);
}

GroupOutcome UnitsOfWork::commit() {
    if (!inTransaction()) {
        if (const auto& lost = connectionLost()) return {lost};
        throw DatabaseError("Nenhuma transação ativa para confirmar");
    }
    GroupOutcome outcome;
    const std::uint64_t before = failure_ ? failure_->tag : 0;
    try {
        sendAll();
    } catch (...) {
        outcome = outcomeOfError(std::current_exception(), before);
        // Lost: nothing is left to commit.
        if (!inTransaction()) return outcome;
        // A unit still open is not committed half-way: the error fails it, and once it is undone
        // the units before the failing one are committed.
        if (open_) std::rethrow_exception(outcome.error);
        // All or nothing.
        if (kind_ == UnitKind::Named) {
            rollback();
            return outcome;
        }
    }
    if (commitObserver_.before) {
        std::vector<const UnitOutcome*> units;
        for (std::size_t i = unsettled_; i < outcomes_.size(); ++i)
            if (outcomes_[i].state == UnitState::Ended) units.push_back(&outcomes_[i]);
        try {
            commitObserver_.before(units);
        } catch (...) {
            const auto error = std::current_exception();
            if (open_) throw;
            rollback();
            return {error};
        }
    }
    const auto start = Clock::now();
    const std::size_t group = unsettled_;
    try {
        attachment_.commit();
    } catch (const ConnectionLost& lost) {
        // The units of the transaction were lost with it, unless its commit was found to have
        // reached the database.
        const auto fate = lost.commit();
        const auto state = fate == ConnectionLost::Commit::Done      ? UnitState::Committed
                           : fate == ConnectionLost::Commit::Unknown ? UnitState::Uncertain
                                                                     : UnitState::Lost;
        commitFoundOut_ = {fate, 0, 0};
        for (std::size_t i = group; i < outcomes_.size(); ++i) {
            if (outcomes_[i].state != UnitState::Lost) continue;
            outcomes_[i].state = state;
            if (commitFoundOut_.first == 0) commitFoundOut_.first = outcomes_[i].tag;
            commitFoundOut_.last = outcomes_[i].tag;
        }
        advance();
        return {outcome.error ? outcome.error : std::current_exception()};
    }
    lastCommitTook_ = Clock::now() - start;
    settle(UnitState::Ended, UnitState::Committed);
    refusable_.clear();
    if (commitObserver_.after) commitObserver_.after();
    savepoint_ = beganTransaction_ = false;
    unitsInGroup_ = 0;
    groupStart_ = Clock::now();
    return outcome;
}

GroupOutcome UnitsOfWork::outcomeOfError(const std::exception_ptr& error, std::uint64_t before) {
    try {
        std::rethrow_exception(error);
    } catch (const ConnectionLost&) {
        return {error};
    } catch (...) {
    }
    if (failure_ && failure_->tag != before) return {failure_->error};
    std::rethrow_exception(error);
}

void UnitsOfWork::rollback() {
    lote_.clear();
    refusable_.clear();
    ended_ = 0;
    savepoint_ = beganTransaction_ = false;
    if (!inTransaction()) return;
    attachment_.rollback();
    settle(UnitState::Ended, UnitState::Undone);
    settle(UnitState::Open, UnitState::Undone);
}

std::uint64_t UnitsOfWork::begin(UnitKind kind) {
    if (open_) throw std::logic_error("a unit of work inside another");
    UnitOutcome unit;
    unit.tag = outcomes_.size() + 1;
    outcomes_.push_back(std::move(unit));
    open_ = true;
    kind_ = kind;
    tag_ = outcomes_.back().tag;
    sentWrites_ = savepoint_ = beganTransaction_ = false;
    // Whatever waits already is not this unit's: it goes ahead of the unit's savepoint.
    ended_ = lote_.size();
    return tag_;
}

void UnitsOfWork::end(bool mayWait) {
    if (!open_) return;
    // A unit that sent a write would keep it when its waiting write is refused: it is not undone alone.
    if (sentWrites_) refusable_.erase(tag_);
    // Everything the unit did is still waiting: it can wait for the next units' statements. A
    // named unit has no savepoint to keep apart from the others.
    if (mayWait && inTransaction() && (kind_ == UnitKind::Named || !sentWrites_)) {
        ended_ = lote_.size();
    } else {
        // The unit's last batch needs no savepoint of its own: a block is undone whole when it
        // fails. What the unit sent before it is not: on a failure the unit stays open for undo.
        sendAll();
    }
    auto& unit = at(tag_);
    if (unit.state == UnitState::Open) unit.state = inTransaction() ? UnitState::Ended : UnitState::Committed;
    advance();
    open_ = false;
    ++unitsInGroup_;
}

std::exception_ptr UnitsOfWork::undo(std::exception_ptr error) {
    if (!open_) return error;
    auto& unit = at(tag_);
    // What waits is sent before the unit is undone, as each statement would have run before the
    // error: the units that ended go first, under no savepoint of this one.
    if (!lote_.empty() && inTransaction()) {
        try {
            protectUnit();
            sendAll();
        } catch (...) {
            // A failure of an earlier unit is kept in failure_, where the run stops; one of this
            // unit's own statements came before `error` and takes its place.
            if (!(failure_ && failure_->tag < unit.tag)) error = std::current_exception();
        }
    }
    lote_.clear();
    ended_ = 0;
    refusable_.erase(unit.tag);
    open_ = false;
    try {
        if (inTransaction() && kind_ == UnitKind::Atomic) {
            if (beganTransaction_) {
                rollback();
            } else if (savepoint_) {
                attachment_.run(std::string("ROLLBACK TO SAVEPOINT ") + kUnitSavepoint);
            }
        }
    } catch (const ConnectionLost&) {
        // The unit went with the rest of the transaction.
    } catch (...) {
        // It cannot be undone alone: nothing of the transaction may be committed later.
        try {
            rollback();
        } catch (...) {
        }
    }
    savepoint_ = beganTransaction_ = false;
    if (unit.state == UnitState::Open || unit.state == UnitState::Ended) unit.state = UnitState::Undone;
    if (!unit.error) unit.error = error;
    unit.mudancas.clear();
    lastFailed_ = unit.tag;
    advance();
    return error;
}

bool UnitsOfWork::commitIfDue(GroupOutcome& outcome) {
    const auto& every = attachment_.settings().commitEvery;
    const bool byRows = every.rows > 0 && unitsInGroup_ >= every.rows;
    // A commit writes the pages its group changed (one synchronous write each with forced writes):
    // where that takes long, the group lasts at least four times as long as the last commit took.
    // This spaces slow commits; it bounds no share of the run, as a longer group has more to write.
    const auto interval =
        std::max<Clock::duration>(std::chrono::milliseconds(every.milliseconds), 4 * lastCommitTook_);
    const bool byTime = every.milliseconds > 0 && Clock::now() - groupStart_ >= interval;
    if (!byRows && !byTime) return false;
    outcome = commitGroup();
    return true;
}

GroupOutcome UnitsOfWork::commitGroup() {
    cancelTransactionOnDemand();
    if (inTransaction()) return commit();
    unitsInGroup_ = 0;
    groupStart_ = Clock::now();
    return {connectionLost()};
}

void UnitsOfWork::protectUnit() {
    if (!open_ || !inTransaction()) return;
    sentWrites_ = true;
    refusable_.erase(tag_);
    if (kind_ != UnitKind::Atomic) return;
    // The units that ended go first: the savepoint of this one must not cover them.
    sendEnded();
    if (savepoint_ || beganTransaction_) return;
    attachment_.run(std::string("SAVEPOINT ") + kUnitSavepoint);
    savepoint_ = true;
}

// Atomic units that waited are applied again one by one when their batch fails, so that the ones
// before the failing unit stay; named units are undone together anyway, and only the failing
// statement is looked for.
void UnitsOfWork::sendEnded() {
    if (ended_ > 0) send(ended_, kind_ == UnitKind::Atomic);
}

void UnitsOfWork::sendAll() {
    // An atomic unit's statements go after those of the units that ended, in a batch of their own.
    if (open_ && kind_ == UnitKind::Atomic) sendEnded();
    if (!lote_.empty()) send(lote_.size(), kind_ == UnitKind::Atomic && ended_ > 0);
}

void UnitsOfWork::counted(const detail::BatchedStatement& statement, std::uint64_t rows,
                          std::vector<Mudanca>&& mudancas) {
    if (statement.unit == 0 || statement.unit > outcomes_.size()) return;
    auto& unit = at(statement.unit);
    if (statement.index < unit.rows.size()) unit.rows[statement.index] = rows;
    unit.mudancas.insert(unit.mudancas.end(), std::make_move_iterator(mudancas.begin()),
                         std::make_move_iterator(mudancas.end()));
}

void UnitsOfWork::failedAfterItsEnd(std::uint64_t tag, const std::exception_ptr& error) {
    if (tag == 0 || tag > outcomes_.size() || (open_ && tag == tag_)) return;
    if (!failure_) failure_ = Failure{tag, error};
    // The failing unit and the ones after it that waited with it are undone.
    auto& failing = at(tag);
    failing.state = UnitState::Undone;
    failing.error = error;
    failing.mudancas.clear();
    for (std::size_t i = tag; i < outcomes_.size(); ++i)
        if (outcomes_[i].state == UnitState::Ended) outcomes_[i].state = UnitState::Undone;
    advance();
}

void UnitsOfWork::undoneAlone(std::uint64_t tag, const std::exception_ptr& error) {
    if (tag == 0 || tag > outcomes_.size()) return;
    auto& unit = at(tag);
    unit.state = UnitState::Undone;
    if (!unit.error) unit.error = error;
    advance();
}

bool UnitsOfWork::mayBeRefusedAlone(std::function<void(const std::exception_ptr&)> refused) {
    if (!open_) return false;
    if (atOnce_ || atOnceWrites_ > 0) {
        if (atOnceWrites_ > 0) --atOnceWrites_;
        atOnceUnit_ = tag_;
        return false;
    }
    ensureTransaction();
    if (!inTransaction() || sentWrites_ || !at(tag_).rows.empty() || refusable_.count(tag_) != 0)
        return false;
    refusable_[tag_] = Refusable{std::move(refused)};
    return true;
}

void UnitsOfWork::refusedAlone(std::uint64_t tag, const std::exception_ptr& error) {
    const auto found = refusable_.find(tag);
    Refusable refusable = std::move(found->second);
    refusable_.erase(found);
    auto& unit = at(tag);
    unit.state = UnitState::Undone;
    unit.refused = true;
    if (!unit.error) unit.error = error;
    // Its one write was undone: it counts as not run, as a write refused at once does.
    unit.rows.clear();
    unit.mudancas.clear();
    unit.statements -= std::min<std::uint64_t>(unit.statements, refusable.statements);
    refusedStatements_ += refusable.statements;
    advance();
    if (refusable.refused) refusable.refused(error);
}

void UnitsOfWork::sendRefusable() {
    if (open_ || ended_ == 0 || ended_ != lote_.size() || !inTransaction() || !refusableBatch(ended_)) return;
    try {
        const auto sent =
            lote_.send(ended_, detail::Lote::OnFailure::UndoFailingUnits,
                       [this](const detail::BatchedStatement& statement, detail::Lote::Executed executed) {
                           counted(statement, executed.rows, std::move(executed.mudancas));
                       });
        ended_ = 0;
        for (const auto& [tag, error] : sent.undone)
            if (refusable_.count(tag) != 0) refusedAlone(tag, error);
    } catch (...) {
        lote_.clear();
        ended_ = 0;
    }
}

bool UnitsOfWork::refusableBatch(std::size_t count) const {
    if (refusable_.empty()) return false;
    bool any = false;
    for (std::size_t i = 0; i < count && i < lote_.size(); ++i) {
        const std::uint64_t unit = lote_[i].unit;
        if (open_ && unit == tag_) continue;
        if (refusable_.count(unit) == 0) return false;
        any = true;
    }
    return any;
}

std::uint64_t UnitsOfWork::unitBeingSent() const {
    if (const std::uint64_t running = lote_.unitRunning(); running != 0) return running;
    return sending_ != 0 ? sending_ : (open_ ? tag_ : 0);
}

void UnitsOfWork::send(std::size_t count, bool unitByUnit) {
    if (count == 0 || lote_.empty()) return;
    const std::uint64_t first = lote_[0].unit;
    const bool firstEnded = !(open_ && first == tag_);
    // Units that may be refused alone are taken apart unit by unit, a refused one undone alone.
    const bool refusable = refusableBatch(count);
    const auto onFailure = !unitByUnit && !refusable ? detail::Lote::OnFailure::NameTheStatement
                           : keepGoing_ || refusable ? detail::Lote::OnFailure::UndoFailingUnits
                                                     : detail::Lote::OnFailure::UnitByUnit;
    detail::Lote::Sent sent;
    // While the batch is on its way, a wait for a locked record is its first unit's.
    sending_ = first;
    struct NoLongerSending {
        std::uint64_t& sending;
        ~NoLongerSending() { sending = 0; }
    } clearsSending{sending_};
    try {
        sent = lote_.send(count, onFailure,
                          [this](const detail::BatchedStatement& statement, detail::Lote::Executed executed) {
                              counted(statement, executed.rows, std::move(executed.mudancas));
                          });
    } catch (const LockWaitEnded&) {
        // The wait ran out or was interrupted; the batch's first unit that had ended is where the
        // run stops.
        ended_ = 0;
        if (firstEnded) failedAfterItsEnd(first, std::current_exception());
        throw;
    } catch (...) {
        ended_ = 0;
        throw;
    }
    ended_ = ended_ > sent.applied ? ended_ - sent.applied : 0;
    std::exception_ptr ownFailure;
    bool refused = false;
    for (const auto& [tag, error] : sent.undone) {
        if (open_ && tag == tag_) {
            // The open unit's own statement: the unit fails, and is undone whole.
            if (!ownFailure) ownFailure = error;
        } else if (refusable_.count(tag) != 0) {
            refusedAlone(tag, error);
            refused = true;
        } else {
            undoneAlone(tag, error);
        }
    }
    if (refused) {
        atOnce_ = true;
        atOnceWrites_ = kFirstRefusableBatch << std::min(batchesTakenApart_, 20u);
        ++batchesTakenApart_;
        refusableLimit_ = kFirstRefusableBatch;
    }
    if (ownFailure) std::rethrow_exception(ownFailure);
    if (sent) return;
    ended_ = 0;
    failedAfterItsEnd(sent.failedUnit, sent.error);
    std::rethrow_exception(sent.error);
}

// A batch is sent when the next statement would not fit in its block, not as soon as it is full:
// a unit whose statements fill a block exactly still ends before they go, and needs no savepoint.
void UnitsOfWork::makeRoomFor(const detail::PreparedStatement& prepared, std::uint64_t unit) {
    if (ended_ >= refusableLimit_ && refusableBatch(ended_)) {
        const unsigned takenApart = batchesTakenApart_;
        sendEnded();
        if (batchesTakenApart_ == takenApart) refusableLimit_ *= 2;
    }
    if (lote_.hasRoomFor(prepared, unit)) return;
    // The units that ended go first, then, if needed, the rest.
    sendEnded();
    if (!lote_.hasRoomFor(prepared, unit)) sendWaiting();
}

// A write (with the select that draws its first value) waits in the batch for the current unit.
void UnitsOfWork::enqueue(detail::PreparedStatement& prepared, detail::PreparedStatement* draw,
                          const std::vector<Param>& params,
                          const std::shared_ptr<detail::AffectedSlot>& count) {
    UnitOutcome* unit = current();
    const std::uint64_t tag = unit ? unit->tag : 0;
    makeRoomFor(prepared, tag);
    const auto index = static_cast<std::uint32_t>(unit ? unit->rows.size() : 0);
    count->pending = true;
    const auto refusable = unit ? refusable_.find(tag) : refusable_.end();
    try {
        lote_.add(prepared, params, count, count->ticket, tag, index, draw);
    } catch (...) {
        count->pending = false;
        if (refusable != refusable_.end()) refusable_.erase(refusable);
        throw;
    }
    const unsigned statements = draw ? 2 : 1;
    // Only its one write may be refused alone: a second one would be undone with it.
    if (refusable != refusable_.end()) {
        refusable->second.statements = statements;
        if (++refusable->second.writes > 1) refusable_.erase(refusable);
    }
    if (unit) {
        unit->rows.push_back(0);
        unit->statements += statements;
    }
    attachment_.countStatements(statements);
}

GroupOutcome UnitsOfWork::flush() {
    const std::uint64_t before = failure_ ? failure_->tag : 0;
    try {
        sendWaiting();
    } catch (...) {
        return outcomeOfError(std::current_exception(), before);
    }
    return {};
}

void UnitsOfWork::sendWaiting() {
    // The units that ended go on their own first: a unit with nothing of its own waiting then
    // takes no savepoint.
    sendEnded();
    if (lote_.empty()) return;
    protectUnit();
    sendAll();
}

void UnitsOfWork::execute(const std::string& sql, const std::vector<Param>& params,
                          const std::shared_ptr<detail::AffectedSlot>& count, bool mayWait) {
    // The answers read ahead that this write may change are read again when asked for.
    if (readAhead_.active()) readAhead_.written(sql, params);
    ensureTransaction();
    auto* attachment = attachment_.get();
    UnitOutcome* unit = current();
    count->ticket = ++ticket_;
    count->count = 0;
    count->pending = false;

    // Inside a transaction, a statement whose result nobody has asked for waits for the batch.
    if (mayWait && inTransaction()) {
        auto& prepared = attachment_.cache().prepare(attachment, attachment_.transaction(), sql);
        if (prepared.batchable) {
            enqueue(prepared, nullptr, params, count);
            return;
        }
    }

    sendWaiting();
    protectUnit();
    fb::Transaction own;
    std::vector<Mudanca> mudancas;
    bool done = false;
    Firebird::ITransaction* transaction = attachment_.transaction();
    if (!transaction) {
        own = attachment_.startOwnTransaction();
        transaction = own.get();
    }
    try {
        Status status;
        auto& prepared = attachment_.cache().prepare(attachment, transaction, sql);
        thread_local std::vector<unsigned char> input;
        const auto* layout = detail::bindParameters(prepared, params, input);
        if (prepared.captura) {
            // A write that gives back the rows it changes, in a block of its own.
            auto executed = lote_.runOnItsOwn(prepared, params, transaction);
            count->count = executed.rows;
            mudancas = std::move(executed.mudancas);
            if (own) {
                own.commit();
                attachment_.countCommit();
            }
            done = true;
        }
        // Only a statement that returns a row (a singleton select, an insert ... returning) needs
        // room for it.
        const bool returnsRow = !done && !prepared.columns.empty();
        std::vector<unsigned char> output(returnsRow ? prepared.outputLength : 0);
        if (!done) {
            attachment_.runWaitingForLocks(
                [&] {
                    prepared.statement->execute(
                        &status, transaction, layout ? layout->metadata.get() : nullptr,
                        layout ? input.data() : nullptr, returnsRow ? prepared.outputMetadata.get() : nullptr,
                        returnsRow ? output.data() : nullptr);
                },
                tableWritten(sql));
            count->count = prepared.statement->getAffectedRecords(&status);
            if (own) {
                own.commit();
                attachment_.countCommit();
            }
        }
    } catch (DatabaseError& error) {
        error.setFailedWrite(count->ticket);
        error.setFailedValues(valueTexts(params));
        own.rollbackQuietly();
        attachment_.checkConnectionLost(std::current_exception());
        throw;
    } catch (...) {
        own.rollbackQuietly();
        attachment_.checkConnectionLost(std::current_exception());
        throw;
    }
    if (unit) {
        unit->rows.push_back(count->count);
        ++unit->statements;
        unit->mudancas.insert(unit->mudancas.end(), std::make_move_iterator(mudancas.begin()),
                              std::make_move_iterator(mudancas.end()));
        // A write that could not wait to be refused alone was accepted.
        if (unit->tag == atOnceUnit_) atOnce_ = false;
    }
    attachment_.countStatements(1);
}

void UnitsOfWork::executeWithDrawnKey(const std::string& draw, const std::string& sql,
                                      const std::vector<Param>& rest,
                                      const std::shared_ptr<detail::AffectedSlot>& count, bool mayWait) {
    std::vector<Param> params{std::int64_t{0}};  // the drawn value's place
    params.insert(params.end(), rest.begin(), rest.end());
    ensureTransaction();
    if (mayWait && inTransaction()) {
        auto* attachment = attachment_.get();
        auto& prepared = attachment_.cache().prepare(attachment, attachment_.transaction(), sql);
        auto& drawing = attachment_.cache().prepare(attachment, attachment_.transaction(), draw);
        if (prepared.batchable && prepared.inputCount >= 1 && drawing.inputCount == 0 &&
            drawing.columns.size() == 1) {
            if (readAhead_.active()) readAhead_.written(sql, params);
            count->ticket = ++ticket_;
            count->count = 0;
            enqueue(prepared, &drawing, params, count);
            return;
        }
    }
    Executor::executeWithDrawnKey(draw, sql, rest, count, mayWait);
}

void UnitsOfWork::open(const std::string& sql, const std::vector<Param>& params,
                       detail::ResultState& result) {
    // An answer read ahead is what the database would give now: every write issued since it was
    // read dropped it if it could change it.
    if (readAhead_.active() && readAhead_.serve(sql, params, result)) {
        if (auto* unit = current()) ++unit->statements;
        attachment_.countStatements(1);
        return;
    }
    ensureTransaction();
    // A select may read what the waiting statements write. A select itself changes nothing that
    // a unit would have to undo: it needs no savepoint of its own.
    sendWaiting();
    auto* attachment = attachment_.get();
    result.transaction = attachment_.transaction();
    if (!result.transaction) {
        result.ownTransaction = attachment_.startOwnTransaction();
        result.transaction = result.ownTransaction.get();
    }
    try {
        result.prepared = &attachment_.cache().prepare(attachment, result.transaction, sql);
        detail::openCursor(attachment_, params, result);
    } catch (...) {
        result.cursor.reset();
        result.ownTransaction.rollbackQuietly();
        attachment_.checkConnectionLost(std::current_exception());
        throw;
    }
    if (auto* unit = current()) ++unit->statements;
    attachment_.countStatements(1);
}

}  // namespace banco
