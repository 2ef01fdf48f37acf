#pragma once

// The batch: inserts, updates and deletes whose results nobody has asked for wait in it and reach
// the server together, as one EXECUTE BLOCK, in one request. The batch keeps and sends statements,
// and takes a refused block apart; when they are sent is decided by the units of work
// (UnitsOfWork), which use it. The connection object (Conexao) holds it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "banco/Mudanca.h"
#include "banco/Passes.h"
#include "banco/Prepared.h"
#include "banco/Value.h"

namespace banco::detail {

class Attachment;

// Where the count of rows a batched statement changed lands, for the statement object that issued it.
struct AffectedSlot {
    std::uint64_t ticket = 0;  // the statement whose count the statement object waits for
    std::uint64_t count = 0;
    bool pending = false;
};

// A statement waiting to be sent: its bound values are in the batch's buffer.
struct BatchedStatement {
    PreparedStatement* prepared = nullptr;
    const InputLayout* layout = nullptr;  // nullptr: no parameters
    std::size_t offset = 0;               // of its message in the batch's buffer
    std::shared_ptr<AffectedSlot> slot;
    std::uint64_t ticket = 0;
    std::uint64_t unit = 0;   // the tag of the unit of work that issued it (0: none)
    std::uint32_t index = 0;  // its place among that unit's statements that change rows
    // A select that draws the statement's first value (a key from a generator) just before it
    // runs; that value's place in the message waits for it.
    PreparedStatement* draw = nullptr;
    // The drawn value is in the message already: drawn for the block it went in, it is the same
    // value when the statement runs again (a refused block taken apart).
    bool drawn = false;
    // Its values as bound (a drawn key as its place), for the error that refuses it.
    std::vector<Param> params;
};

class Lote {
  public:
    explicit Lote(Attachment& attachment) : attachment_(attachment) {}

    // Adds a statement, its values bound at once (a character the connection's character set
    // lacks stops here).
    void add(PreparedStatement& prepared, const std::vector<Param>& params,
             std::shared_ptr<AffectedSlot> slot, std::uint64_t ticket, std::uint64_t unit,
             std::uint32_t index, PreparedStatement* draw = nullptr);
    // Whether `prepared`, a statement of `unit`, fits in the block of what waits; an empty batch
    // takes any statement.
    bool hasRoomFor(const PreparedStatement& prepared, std::uint64_t unit) const;
    bool empty() const { return statements_.empty(); }
    std::size_t size() const { return statements_.size(); }
    const BatchedStatement& operator[](std::size_t i) const { return statements_[i]; }

    // How a batch that the server refuses is taken apart.
    enum class OnFailure {
        // Nothing of it stays; its statements run one by one, and are undone, to name the failing one.
        NameTheStatement,
        // It runs again unit by unit, each under a savepoint: the units before the failing one stay.
        UnitByUnit,
        // The same, but a unit that the database refuses is undone alone and the units after it
        // still run (a dry run that lists every unit that would fail). A lock wait that ends still
        // stops the batch there.
        UndoFailingUnits,
    };
    struct Sent {
        std::size_t applied = 0;  // statements applied, from the front
        std::uint64_t failedUnit = 0;
        std::exception_ptr error;  // the failing statement's error (naming it), when one failed
        // UndoFailingUnits: the units undone alone, each with its failing statement's error.
        std::vector<std::pair<std::uint64_t, std::exception_ptr>> undone{};
        explicit operator bool() const { return !error; }
    };
    // What a statement did: the rows it changed, and each of them as it was before and after
    // (for a statement that gives them back).
    struct Executed {
        std::uint64_t rows = 0;
        std::vector<Mudanca> mudancas;
    };
    using Counted = std::function<void(const BatchedStatement& statement, Executed executed)>;

    // Sends the first `count` statements in the explicit transaction. Each statement applied is
    // counted (its slot too) and leaves the batch; on a failure the rest of the batch is dropped.
    // A lost connection or an ended lock wait is thrown (the batch dropped).
    Sent send(std::size_t count, OnFailure onFailure, const Counted& counted);
    // Forgets every statement waiting.
    void clear();
    // Runs a statement on its own in `transaction`, in a block that gives back the rows it changes
    // (it must have a capture).
    Executed runOnItsOwn(PreparedStatement& prepared, const std::vector<Param>& params,
                         Firebird::ITransaction* transaction);

    std::uint64_t batchesSent() const { return batches_; }
    // The unit whose statement is running on its own now (0: none, or a block of many units).
    std::uint64_t unitRunning() const { return unitRunning_; }

    // What the block of what waits takes, kept as statements arrive: the block runs each unit as a
    // pass of a loop, and writes each form of unit (its sequence of statements) once.
    struct UnitForm {
        std::size_t length = 0;     // statements
        std::size_t values = 0;     // of one pass
        std::size_t text = 0;       // of its statements written out
        std::size_t valueText = 0;  // of one pass's values: their parameters and their assignments
        std::size_t passes = 0;
        SameValues same;  // of its first unit
        // The parameters a pass takes: a value of each group of values bound alike.
        std::size_t groups() const { return same.groups() > 0 ? same.groups() : values; }
    };

  private:
    void runAlone(const BatchedStatement& batched, const Counted& counted);
    void runBlock(std::size_t count, const Counted& counted);
    void drawKeys(std::size_t first, std::size_t count);
    std::vector<Executed> executeBlock(std::span<const BatchedStatement> batch, const unsigned char* buffer,
                                       Firebird::ITransaction* transaction, bool oneTurn);
    Sent applyUnitByUnit(std::size_t count, const Counted& counted, bool goOn);
    Sent settle(std::size_t count, Sent sent);
    Sent nameTheStatement(std::size_t count, const std::exception_ptr& blockError);
    void countStatement(const BatchedStatement& batched, Executed executed, const Counted& counted);
    void dropSent(std::size_t count);

    struct Room {
        std::size_t executed = 0, written = 0, values = 0, text = 0, forms = 0;
        std::size_t boundValues = 0;  // every value bound, those bound alike counted each time
    };
    static Room roomWith(const std::vector<UnitForm>& forms, const UnitForm& open);
    // The unit still arriving ends: it joins its form.
    void closeOpenUnit();
    void track(const BatchedStatement& batched);
    void forgetForms();

    std::map<std::vector<std::pair<const PreparedStatement*, const PreparedStatement*>>, std::size_t>
        formIndex_;
    std::vector<UnitForm> forms_;
    std::vector<std::pair<const PreparedStatement*, const PreparedStatement*>> openStatements_;
    UnitForm open_;
    std::size_t openFirst_ = 0;  // the first statement of the unit still arriving
    std::vector<unsigned char> passOrder_;
    PassOrder passOrderMessage_;
    NullMessages nullMessages_;

    Attachment& attachment_;
    std::vector<BatchedStatement> statements_;
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> blockInput_;
    std::vector<unsigned char> blockOutput_;
    // At most this many statements in a block: lowered when a block names more tables than the
    // engine allows in one request.
    std::size_t blockStatementLimit_ = SIZE_MAX;
    std::uint64_t batches_ = 0;
    std::uint64_t unitRunning_ = 0;
};

}  // namespace banco::detail
