/*
 * Collects rows in memory and writes them as parameterised inserts into the table behind a select.
 * The calls go setCommandText, open, append, set for each column, then applyUpdates. A row is
 * built in editing_, moves to pending_ when posted, and leaves it once applyUpdates has dealt with
 * it. Refusals met while applyUpdates runs gather in rejected_ until close, while those of an
 * insert left waiting go to the callback.
 */
#include <algorithm>
#include <cctype>

#include "banco/Attachment.h"
#include "banco/CachedInsert.h"
#include "banco/DatabaseError.h"
#include "banco/Prepared.h"
#include "banco/Query.h"
#include "banco/UnitsOfWork.h"
#include "funcoes/UnitFuncoes.h"

namespace banco {

using fb::Status;

namespace {

// Gives the text shown for a value in a refused row. Dates are day first and nothing is padded
// with zeros: 5 March 2024 at 09:05:00 becomes "5/3/2024 9:5:0".
std::string describe(const Param& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return "NULL";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, funcoes::Amount> ||
                                 std::is_same_v<T, funcoes::ExactDecimal>) {
                return v.toString();
            } else if constexpr (std::is_same_v<T, Date>) {
                return std::to_string(v.day) + "/" + std::to_string(v.month) + "/" + std::to_string(v.year);
            } else {
                return std::to_string(v.date.day) + "/" + std::to_string(v.date.month) + "/" +
                       std::to_string(v.date.year) + " " + std::to_string(v.hour) + ":" +
                       std::to_string(v.minute) + ":" + std::to_string(v.second);
            }
        },
        value);
}

}  // namespace

CachedInsert::CachedInsert(Conexao& conexao) : conexao_(conexao) {}
CachedInsert::~CachedInsert() = default;

// The select text survives, so open can be called again without setting it.
void CachedInsert::close() {
    pending_.clear();
    editing_.reset();
    rejected_.clear();
    columns_.clear();
    table_.clear();
    active_ = false;
}

void CachedInsert::setCommandText(std::string select) {
    if (active_) throw DatabaseError("Cannot perform this operation on an open dataset");
    select_ = std::move(select);
}

bool CachedInsert::active() const { return active_; }

void CachedInsert::open() {
    if (active_) return;
    // The select is prepared only to learn its table and columns; its rows are never used.
    auto& prepared = conexao_.attachment().prepare(select_);
    Status status;
    auto* output = prepared.outputMetadata.get();
    const unsigned count = output->getCount(&status);
    std::vector<std::string> columns;
    std::string table;
    for (unsigned i = 0; i < count; ++i) {
        const std::string relation = output->getRelation(&status, i);
        if (relation.empty()) continue;  // an expression has no table to write to
        // The first column that belongs to a table decides the target, and columns of other tables
        // are left out. A select of A.X, B.Y, A.Z gives table A with columns X and Z, so set
        // refuses Y.
        if (table.empty()) table = relation;
        if (relation == table) columns.push_back(funcoes::UpperCaseAscii(output->getField(&status, i)));
    }
    if (table.empty())
        throw DatabaseError("A consulta \"" + select_ + "\" não indica uma tabela para gravar");
    // Members change only after the check above, so a select without a table leaves the dataset
    // closed.
    table_ = table;
    columns_ = std::move(columns);
    active_ = true;
}

void CachedInsert::append() {
    if (!active_) throw DatabaseError("Cannot perform this operation on a closed dataset");
    // Keeps the row in progress, which would otherwise be lost when editing_ is replaced.
    post();
    editing_ = std::make_unique<Row>();
}

void CachedInsert::set(std::string_view column, Param value) {
    if (!editing_) throw DatabaseError("Dataset not in edit or insert mode");
    const std::string name = funcoes::UpperCaseAscii(column);
    if (std::find(columns_.begin(), columns_.end(), name) == columns_.end())
        throw DatabaseError(std::string(column) + ": Field '" + std::string(column) + "' not found");
    // Setting a column twice replaces its value in place, so the insert never names a column
    // twice.
    for (auto& [existing, stored] : editing_->values) {
        if (existing == name) {
            stored = std::move(value);
            return;
        }
    }
    editing_->values.emplace_back(name, std::move(value));
}

void CachedInsert::post() {
    if (!editing_) return;
    pending_.push_back(std::move(*editing_));
    editing_.reset();
}

// A row just appended counts as a change even before a column is set.
bool CachedInsert::hasChanges() const { return !pending_.empty() || editing_; }

namespace {

// An exception_ptr gives no direct access to its exception, so it is rethrown here to reach the
// message.
std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "erro desconhecido";
}

}  // namespace

int CachedInsert::applyUpdates(int maxErrors, RefusedLater later) {
    post();
    int errors = 0;
    Query insert(conexao_);
    // A refused row is reported on its own and the rest go on: each insert runs at once, unless the
    // one row pending may wait in the batch and be refused there alone.
    bool waits = false;
    if (later && maxErrors < 0 && pending_.size() == 1 && !pending_.front().values.empty()) {
        // The callback holds its own copy of the row, because pending_ drops the original before
        // this method returns and the refusal may come later.
        waits = conexao_.units().mayBeRefusedAlone(
            [later = std::move(later), row = pending_.front()](const std::exception_ptr& error) {
                Rejected rejected;
                for (const auto& [name, value] : row.values)
                    rejected.values.emplace_back(name, describe(value));
                rejected.error = messageOf(error);
                later(rejected);
            });
    }
    insert.setImmediate(!waits);
    std::size_t applied = 0;
    for (; applied < pending_.size(); ++applied) {
        const auto& row = pending_[applied];
        // A row with no columns set is skipped without an error, and is still removed from
        // pending_ at the end.
        if (row.values.empty()) continue;
        // Table and column names come from the database's own description of the select.
        std::string columns, markers;
        std::vector<Param> params;
        // Names, markers and values are built in one pass so that they stay in the same order:
        // with A and B set, the text ends in "(A, B) values (?, ?)".
        for (const auto& [name, value] : row.values) {
            columns += (columns.empty() ? "" : ", ") + name;
            markers += markers.empty() ? "?" : ", ?";
            params.push_back(value);
        }
        try {
            insert.execute("insert into " + table_ + " (" + columns + ") values (" + markers + ")", params);
        } catch (const ConnectionLost&) {
            // Not a refused row: the run's transaction went with the connection.
            throw;
        } catch (const LockWaitInterrupted&) {
            throw;  // the run was asked to stop
        } catch (const DatabaseError& error) {
            Rejected rejected;
            for (const auto& [name, value] : row.values) rejected.values.emplace_back(name, describe(value));
            rejected.error = error.what();
            rejected_.push_back(std::move(rejected));
            // The limit is how many refusals are tolerated: with 0 the first one stops the loop,
            // with 2 the third does, and a negative limit never stops it.
            if (++errors > maxErrors && maxErrors >= 0) {
                // The break skips the loop's own increment, so the refused row is counted here;
                // otherwise it would stay pending and be tried again next time.
                ++applied;
                break;
            }
        }
    }
    // Rows after an early stop stay pending for another call. An exception that leaves the loop
    // skips this line, so pending_ then keeps all its rows.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(applied));
    return errors;
}

}  // namespace banco
