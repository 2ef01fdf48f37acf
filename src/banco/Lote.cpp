#include "banco/Lote.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "banco/Attachment.h"
#include "banco/Captura.h"
#include "banco/DatabaseError.h"
#include "banco/Passes.h"
#include "banco/ReadAhead.h"
#include "banco/SqlText.h"

namespace banco::detail {

using fb::Status;

namespace {

// Limits of one block: below the server's (10 MB of text, 32,767 values, messages of megabytes).
constexpr std::size_t kMaxBlockText = 1024 * 1024;
// Values in a block: the engine's time to prepare a block grows faster than its values, so that
// over a network a block carries as many rows as a request is worth, and on the embedded engine,
// where there is no request to save, few.
constexpr std::size_t kMaxBlockParameters = 8000;
constexpr std::size_t kMaxBlockParametersEmbedded = 1000;
// Values bound in a block, those bound alike counted each time: whatever its groups, a block's
// parameters stay below the engine's 32,767.
constexpr std::size_t kMaxBlockBoundValues = 30000;
constexpr std::size_t kMaxBlockMessage = 1024 * 1024;
// Statements written in a block (each form's once): each names its tables, and a request names at
// most 255 (lowered further when a block is refused for naming too many).
constexpr std::size_t kMaxBlockStatements = 250;
// Statements a block runs, the passes it has room for counted in full: their changed rows come back
// as one text of at most kCountCharacters characters each (see kMaxCountsText).
constexpr std::size_t kMaxBlockExecuted = 6000;
constexpr std::size_t kCountCharacters = 21;
// A block that may run more statements than RC holds moves RC into RC1, RC2 ... as it fills: texts
// travel in the block's one answer, where a blob takes requests of its own to read.
constexpr std::size_t kMaxCountsText = 32000;
// At most this many texts of images besides CM (see blockText).
constexpr std::size_t kMaxImageTexts = 64;
// A pass's form is one byte of the block's first value.
constexpr std::size_t kMaxBlockForms = 250;
// What a value of a pass adds to the block's text besides its type: its declaration as a parameter
// (", P12345 ... = ?") and its assignment in the pass's leaf ("S12_V3 = :P12345;").
constexpr std::size_t kPassValueText = 40;
// What a pass adds besides its values (its leaf's BEGIN and END, the IF above it), and a form
// besides its statements (its IF, its counter).
constexpr std::size_t kPassText = 40;
constexpr std::size_t kFormText = 120;
// What a statement written out adds to the block's text besides its own pieces and types: the name
// of a value after each piece, the declaration of each value as a variable, the end of the
// statement with its count.
constexpr std::size_t kValueNameText = 10;
constexpr std::size_t kValueDeclarationText = 32;
constexpr std::size_t kStatementEndText = 32;

using StatementKey = std::pair<const PreparedStatement*, const PreparedStatement*>;

StatementKey keyOf(const BatchedStatement& batched) { return {batched.prepared, batched.draw}; }

// The units of a batch as the block runs them: each unit is a pass of the block's loop, and the
// units with the same statements (each row of a routine that writes the same way) are one form,
// written once, so that the block names their tables once however many units it holds. Which form
// each pass is goes in the block's first value, so that the text does not depend on the order of
// the units, only on the forms and the passes each has room for.
struct Shape {
    struct Form {
        std::size_t first = 0;           // the first statement of its first unit
        std::size_t length = 0;          // statements in a unit
        std::size_t room = 0;            // passes the block has room for
        std::vector<std::size_t> units;  // its units, in order
        SameValues same;                 // its values bound alike in every unit: one parameter a pass
    };
    std::vector<Form> forms;
    std::vector<std::size_t> unitFirst;  // each unit's first statement
    std::vector<std::size_t> unitForm;   // each unit's form
    // A block of one unit runs its statements once, without a loop.
    bool single() const { return unitFirst.size() == 1; }
};

// The values a unit's statements bound, as their message carries them, and their declared types.
void valuesOf(std::span<const BatchedStatement> unit, const unsigned char* buffer,
              std::vector<std::string>& values, std::vector<std::string>& types) {
    values.clear();
    types.clear();
    for (const auto& batched : unit) {
        if (!batched.layout) continue;
        for (unsigned field = 0; field < batched.layout->offsets.size(); ++field) {
            values.push_back(boundValue(*batched.layout, field, buffer + batched.offset));
            types.push_back(batched.prepared->blockTypes[field]);
        }
    }
}

Shape shapeOf(std::span<const BatchedStatement> batch, const unsigned char* buffer) {
    Shape shape;
    std::map<std::vector<StatementKey>, std::size_t> formOf;
    for (std::size_t start = 0; start < batch.size();) {
        std::size_t end = start + 1;
        while (end < batch.size() && batch[end].unit == batch[start].unit) ++end;
        std::vector<StatementKey> statements;
        for (std::size_t k = start; k < end; ++k) statements.push_back(keyOf(batch[k]));
        const auto [found, isNew] = formOf.emplace(std::move(statements), shape.forms.size());
        if (isNew) shape.forms.push_back({start, end - start, 0, {}, {}});
        shape.forms[found->second].units.push_back(shape.unitFirst.size());
        shape.unitFirst.push_back(start);
        shape.unitForm.push_back(found->second);
        start = end;
    }
    // The forms in the order of their statements, not of the units that brought them: the same forms
    // in another order of units are the same block.
    std::vector<std::size_t> order(shape.forms.size()), place(shape.forms.size());
    std::size_t next = 0;
    for (const auto& [statements, form] : formOf) {
        place[form] = next;
        order[next++] = form;
    }
    std::vector<Shape::Form> forms;
    for (const std::size_t form : order) forms.push_back(std::move(shape.forms[form]));
    shape.forms = std::move(forms);
    for (auto& form : shape.unitForm) form = place[form];
    std::vector<std::string> values, types;
    for (auto& form : shape.forms) {
        form.room = roomFor(form.units.size());
        for (const std::size_t unit : form.units) {
            valuesOf(batch.subspan(shape.unitFirst[unit], form.length), buffer, values, types);
            form.same.add(values, types);
        }
    }
    return shape;
}

StatementCache::BlockKey keyOf(std::span<const BatchedStatement> batch, const Shape& shape) {
    StatementCache::BlockKey key;
    for (const auto& form : shape.forms) {
        for (std::size_t k = 0; k < form.length; ++k) key.statements.push_back(keyOf(batch[form.first + k]));
        key.forms.push_back(form.length);
        key.forms.push_back(shape.single() ? 0 : form.room);
        key.forms.push_back(form.same.groups());
        key.forms.insert(key.forms.end(), form.same.grouping().begin(), form.same.grouping().end());
    }
    return key;
}

// The block of a batch. A block of one unit writes its statements with its values. Any other loops
// over its units: the first value (P0) holds each pass's form, one byte each; each form's
// statements are written once, with variables for their values (one for each group of values its
// units bind alike), which each pass takes from its own parameters by the form's counter of passes.
// Parameters come form after form, each form's passes after one another, its last ones left empty
// when it has room for more than it holds. A key drawn from a generator is one of its values, drawn
// before the block (see Lote::drawKeys). The changed rows of every statement run come back in the
// order of the batch, as one text ("1,0,3,").
std::string blockText(std::span<const BatchedStatement> batch, const Shape& shape) {
    std::string declarations, variables, body = "RC = '';\n";
    std::size_t parameter = 0, cursors = 0, executed = 0;
    bool captures = false;
    std::size_t image = 0, images = 0;
    for (const auto& form : shape.forms) {
        const std::size_t passes = shape.single() ? 1 : form.room;
        executed += passes * form.length;
        for (std::size_t k = 0; k < form.length; ++k)
            if (const auto& captura = batch[form.first + k].prepared->captura) {
                captures = true;
                image = std::max(image, captura->imagem);
                images += passes * (2 * captura->imagem + 1);
            }
    }
    const std::size_t changesText = textoDasMudancas(image, images);
    // The texts RC moves into as it fills past perText, with room left for the longest pass.
    std::size_t overflows = 0, perText = kMaxCountsText;
    if (!shape.single() && kCountCharacters * executed > kMaxCountsText) {
        std::size_t longest = 0;
        for (const auto& form : shape.forms) longest = std::max(longest, form.length);
        perText = kMaxCountsText - kCountCharacters * longest;
        overflows = (kCountCharacters * executed + perText - 1) / perText;
    }
    if (captures) {
        variables += declaracoesDaCaptura(image, changesText);
        body += "CH = '';\n";
    }
    // The texts of images CM moves into at the end of a pass once half full, so that the images of
    // a long block come back in its one answer; the blob CB takes them only when a pass's own images
    // overflow CM, and from then on the rest.
    std::size_t chain = 0;
    if (captures && !shape.single()) chain = std::min(kMaxImageTexts, images / (changesText / 2));
    const auto input = [&](const std::string& type) {
        std::string name = "P" + std::to_string(parameter++);
        declarations += (declarations.empty() ? "" : ", ") + name + " " + type + " = ?";
        return name;
    };
    const auto statementsOf = [&](const Shape::Form& form, const std::vector<std::string>& values) {
        std::string text;
        std::size_t value = 0;
        for (std::size_t k = 0; k < form.length; ++k) {
            const auto& prepared = *batch[form.first + k].prepared;
            const auto& pieces = prepared.blockPieces;
            std::string statement;
            for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
                statement += pieces[piece];
                if (piece + 1 == pieces.size()) continue;
                statement += ":" + values[value++];
            }
            if (prepared.captura) {
                text += fragmentoCapturado(*prepared.captura, statement, cursors++);
            } else {
                // A line break first: the statement may end in a comment.
                text += statement + "\n;\nRC = RC || ROW_COUNT || ',';\n";
            }
        }
        return text;
    };
    const auto typesOf = [&](const Shape::Form& form) {
        std::vector<std::string> types;
        for (std::size_t k = 0; k < form.length; ++k) {
            const auto& statement = *batch[form.first + k].prepared;
            for (std::size_t piece = 0; piece + 1 < statement.blockPieces.size(); ++piece)
                types.push_back(statement.blockTypes[piece]);
        }
        return types;
    };
    // A value of each group of values bound alike, which each position of the group names.
    const auto byPosition = [](const Shape::Form& form, const std::vector<std::string>& ofGroups) {
        std::vector<std::string> values;
        for (const std::size_t group : form.same.grouping()) values.push_back(ofGroups[group]);
        return values;
    };
    if (shape.single()) {
        const auto& form = shape.forms.front();
        const auto types = typesOf(form);
        std::vector<std::string> groups;
        for (std::size_t g = 0; g < form.same.groups(); ++g)
            groups.push_back(input(types[form.same.firstOf(g)]));
        body += statementsOf(form, byPosition(form, groups));
    } else {
        std::size_t room = 0;
        for (const auto& form : shape.forms) room += form.room;
        input(passOrderType(room));
        variables += "DECLARE VARIABLE I INTEGER = 0;\nDECLARE VARIABLE F INTEGER;\n";
        body += "WHILE (I < CHAR_LENGTH(:P0)) DO BEGIN\nF = ASCII_VAL(SUBSTRING(:P0 FROM I + 1 FOR 1));\n";
        for (std::size_t f = 0; f < shape.forms.size(); ++f) {
            const auto& form = shape.forms[f];
            const std::string prefix = "S" + std::to_string(f) + "_";
            const auto types = typesOf(form);
            const std::size_t groups = form.same.groups();
            std::vector<std::string> values;
            for (std::size_t g = 0; g < groups; ++g) {
                values.push_back(prefix + "V" + std::to_string(g));
                variables += "DECLARE VARIABLE " + values.back() + " " + types[form.same.firstOf(g)] + ";\n";
            }
            std::vector<std::vector<std::string>> inputs(form.room);
            for (auto& pass : inputs)
                for (std::size_t g = 0; g < groups; ++g) pass.push_back(input(types[form.same.firstOf(g)]));
            const std::string counter = prefix + "C";
            variables += "DECLARE VARIABLE " + counter + " INTEGER = 0;\n";
            body +=
                std::string(f == 0 ? "" : "ELSE ") + "IF (F = " + std::to_string(f + 1) + ") THEN BEGIN\n";
            if (groups > 0)
                choosePass(body, counter, 0, form.room, [&](std::size_t pass) {
                    std::string leaf;
                    for (std::size_t g = 0; g < groups; ++g)
                        leaf += values[g] + " = :" + inputs[pass][g] + ";\n";
                    return leaf;
                });
            body += statementsOf(form, byPosition(form, values)) + counter + " = " + counter + " + 1;\nEND\n";
        }
        if (overflows > 0) {
            body += "IF (OCTET_LENGTH(RC) > " + std::to_string(perText) + ") THEN BEGIN\n";
            for (std::size_t k = 1; k <= overflows; ++k)
                body += std::string(k == 1 ? "" : "ELSE ") + "IF (RN = " + std::to_string(k - 1) +
                        ") THEN RC" + std::to_string(k) + " = RC;\n";
            body += "RN = RN + 1;\nRC = '';\nEND\n";
            variables += "DECLARE VARIABLE RN INTEGER = 0;\n";
        }
        if (chain > 0) {
            body += "IF (CB IS NULL AND CN < " + std::to_string(chain) + " AND OCTET_LENGTH(CM) > " +
                    std::to_string(changesText / 2) + ") THEN BEGIN\n";
            for (std::size_t k = 1; k <= chain; ++k)
                body += std::string(k == 1 ? "" : "ELSE ") + "IF (CN = " + std::to_string(k - 1) +
                        ") THEN CM" + std::to_string(k) + " = CM;\n";
            body += "CN = CN + 1;\nCM = NULL;\nEND\n";
            variables += "DECLARE VARIABLE CN INTEGER = 0;\n";
        }
        body += "I = I + 1;\nEND\n";
    }
    std::string text = "EXECUTE BLOCK ";
    if (!declarations.empty()) text += "(" + declarations + ") ";
    std::string moreCounts;
    for (std::size_t k = 1; k <= chain; ++k)
        moreCounts +=
            ", CM" + std::to_string(k) + " VARCHAR(" + std::to_string(changesText) + ") CHARACTER SET OCTETS";
    for (std::size_t k = 1; k <= overflows; ++k)
        moreCounts += ", RC" + std::to_string(k) + " VARCHAR(" + std::to_string(kMaxCountsText) +
                      ") CHARACTER SET OCTETS";
    text += "RETURNS (RC VARCHAR(" + std::to_string(std::min(kCountCharacters * executed, kMaxCountsText)) +
            ") CHARACTER SET OCTETS" + (captures ? ", " + saidasDaCaptura(changesText) : std::string()) +
            moreCounts + ")\nAS\n" + variables + "BEGIN\n" + body + "SUSPEND;\nEND";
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

// What the block of `forms` takes with a unit that ends as `open`: a pass of a form of its own, or
// one more pass of a form as long or longer, which may then have room for more passes; each
// measure is the largest the unit may add.
Lote::Room Lote::roomWith(const std::vector<UnitForm>& forms, const UnitForm& open) {
    Room room;
    const auto textOfPass = [](const UnitForm& form) {
        return kPassText + form.valueText * form.groups() / std::max<std::size_t>(1, form.values);
    };
    for (const auto& form : forms) {
        const std::size_t passes = roomFor(form.passes);
        room.executed += passes * form.length;
        room.written += form.length;
        room.values += passes * form.groups();
        room.boundValues += passes * form.values;
        room.text += form.text + kFormText + passes * textOfPass(form);
        ++room.forms;
    }
    if (open.length == 0) return room;
    // The values of a unit not yet ended are counted each, those of a form's later passes by the
    // groups its passes so far have.
    Room added{open.length, open.length, open.values, open.text + kFormText + kPassText + open.valueText,
               1,           open.values};
    for (const auto& form : forms) {
        if (form.length < open.length) continue;
        const std::size_t more = roomFor(form.passes + 1) - roomFor(form.passes);
        added.executed = std::max(added.executed, more * form.length);
        added.values = std::max(added.values, more * form.groups());
        added.boundValues = std::max(added.boundValues, more * form.values);
        added.text = std::max(added.text, more * textOfPass(form));
    }
    room.executed += added.executed;
    room.written += added.written;
    room.values += added.values;
    room.boundValues += added.boundValues;
    room.text += added.text;
    room.forms += added.forms;
    return room;
}

void Lote::closeOpenUnit() {
    if (openStatements_.empty()) return;
    const auto [found, isNew] = formIndex_.emplace(openStatements_, forms_.size());
    if (isNew) {
        // The room a form takes is told by the groups of its first unit's values: the block's own
        // groups, which later units may split, are found when it is sent (shapeOf), and the values
        // bound in all are held below the engine's bound whatever they are.
        forms_.push_back(open_);
        forms_.back().passes = 0;
        std::vector<std::string> values, types;
        valuesOf(std::span(statements_).subspan(openFirst_), buffer_.data(), values, types);
        forms_.back().same.add(values, types);
    }
    ++forms_[found->second].passes;
    openStatements_.clear();
    open_ = {};
}

namespace {

// What a statement adds to its unit's form.
void grow(Lote::UnitForm& form, const PreparedStatement& prepared) {
    ++form.length;
    form.values += prepared.blockTypes.size();
    form.text += textBytesOf(prepared);
    for (const auto& type : prepared.blockTypes) form.valueText += type.size() + kPassValueText;
}

}  // namespace

void Lote::track(const BatchedStatement& batched) {
    if (!statements_.empty() && statements_.back().unit != batched.unit) {
        closeOpenUnit();
        openFirst_ = statements_.size();
    }
    openStatements_.push_back(keyOf(batched));
    grow(open_, *batched.prepared);
}

bool Lote::hasRoomFor(const PreparedStatement& prepared, std::uint64_t unit) const {
    if (statements_.empty()) return true;
    Room room;
    if (statements_.back().unit != unit) {
        // The unit before it ends, and this statement starts one of its own.
        std::vector<UnitForm> forms = forms_;
        if (const auto found = formIndex_.find(openStatements_); found != formIndex_.end()) {
            ++forms[found->second].passes;
        } else {
            forms.push_back(open_);
            forms.back().passes = 1;
        }
        UnitForm open;
        grow(open, prepared);
        room = roomWith(forms, open);
    } else {
        UnitForm open = open_;
        grow(open, prepared);
        room = roomWith(forms_, open);
    }
    return room.executed <= kMaxBlockExecuted &&
           room.written <= std::min(kMaxBlockStatements, blockStatementLimit_) &&
           room.values + 1 <=
               (attachment_.settings().isRemote() ? kMaxBlockParameters : kMaxBlockParametersEmbedded) &&
           room.boundValues + 1 <= kMaxBlockBoundValues && room.text <= kMaxBlockText &&
           room.forms <= kMaxBlockForms && buffer_.size() + buffer_.size() / 2 < kMaxBlockMessage;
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
    track(batched);
    statements_.push_back(std::move(batched));
}

void Lote::forgetForms() {
    forms_.clear();
    formIndex_.clear();
    openStatements_.clear();
    open_ = {};
    openFirst_ = 0;
}

void Lote::clear() {
    for (auto& batched : statements_)
        if (batched.slot && batched.slot->ticket == batched.ticket) batched.slot->pending = false;
    statements_.clear();
    buffer_.clear();
    forgetForms();
}

void Lote::dropSent(std::size_t count) {
    statements_.erase(statements_.begin(), statements_.begin() + static_cast<std::ptrdiff_t>(count));
    forgetForms();
    if (statements_.empty()) {
        buffer_.clear();
        return;
    }
    // The messages of the statements still batched move to the front of the buffer.
    const std::size_t sent = statements_.front().offset;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(sent));
    for (auto& batched : statements_) batched.offset -= sent;
    auto waiting = std::move(statements_);
    statements_.clear();
    for (auto& batched : waiting) {
        track(batched);
        statements_.push_back(std::move(batched));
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
            for (const auto& form : shapeOf(std::span(statements_).first(count), buffer_.data()).forms)
                written += form.length;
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
    const Shape shape = shapeOf(batch, buffer);
    const auto key = keyOf(batch, shape);

    auto& cache = attachment_.cache();
    PreparedBlock* block = cache.block(key);
    if (!block) {
        PreparedBlock fresh;
        fresh.prepared =
            StatementCache::prepareUncached(attachment_.get(), transaction, blockText(batch, shape));
        fresh.countsOffset = fresh.prepared->columns.front().offset;
        block = &cache.keepBlock(key, std::move(fresh));
    }

    // The values in the order of the block's parameters: the passes' forms, then each form's passes,
    // a value of each group of values bound alike.
    std::vector<std::pair<const InputLayout*, unsigned>> layouts;
    std::vector<MessageField> fields;
    const auto field = [&](const InputLayout* layout, unsigned index, const unsigned char* message) {
        layouts.emplace_back(layout, index);
        fields.push_back({layout, index, message});
    };
    // Each position of a form's values: its statement in the unit and its place among its values.
    const auto positionsOf = [&](const Shape::Form& form) {
        std::vector<std::pair<std::size_t, unsigned>> positions;
        for (std::size_t k = 0; k < form.length; ++k)
            if (const InputLayout* layout = batch[form.first + k].layout)
                for (unsigned i = 0; i < layout->offsets.size(); ++i) positions.emplace_back(k, i);
        return positions;
    };
    const auto passOf = [&](const Shape::Form& form,
                            const std::vector<std::pair<std::size_t, unsigned>>& positions,
                            std::size_t unitFirst, bool empty) {
        for (std::size_t g = 0; g < form.same.groups(); ++g) {
            const auto [k, index] = positions[form.same.firstOf(g)];
            if (empty) {
                const InputLayout* layout = batch[form.first + k].layout;
                field(layout, index, nullMessages_.of(*layout));
            } else {
                const auto& batched = batch[unitFirst + k];
                field(batched.layout, index, buffer + batched.offset);
            }
        }
    };
    nullMessages_.clear();
    if (shape.single()) {
        const auto& form = shape.forms.front();
        passOf(form, positionsOf(form), 0, false);
    } else {
        passOrder_.clear();
        for (const std::size_t form : shape.unitForm)
            passOrder_.push_back(static_cast<unsigned char>(form + 1));
        const MessagePart order = passOrderMessage_.part(passOrder_);
        field(order.layout, 0, order.message);
        for (const auto& form : shape.forms) {
            const auto positions = positionsOf(form);
            for (const std::size_t unit : form.units) passOf(form, positions, shape.unitFirst[unit], false);
            // The passes it has room for and does not hold: their values are empty.
            for (std::size_t pass = form.units.size(); pass < form.room; ++pass)
                passOf(form, positions, form.first, true);
        }
    }
    auto layoutFound = block->layouts.find(layouts);
    if (layoutFound == block->layouts.end())
        layoutFound =
            block->layouts.emplace(layouts, mergedLayout(block->prepared->inputMetadata.get(), fields)).first;
    const auto& layout = *layoutFound->second;

    auto& input = blockInput_;
    fillMerged(layout, fields, input);
    auto& output = blockOutput_;
    output.assign(block->prepared->outputLength, 0);
    attachment_.runWaitingForLocks(
        [&] {
            block->prepared->statement->execute(&status, transaction, layout.metadata.get(),
                                                input.empty() ? nullptr : input.data(),
                                                block->prepared->outputMetadata.get(), output.data());
        },
        tablesWritten(batch), oneTurn);
    // "1,0,3,": the changed rows of each statement run, in the order of the batch; what RC1, RC2 ...
    // took first.
    std::vector<Executed> executed(count);
    const auto& columns = block->prepared->columns;
    const RowReader reader{output, attachment_.handle(), transaction, funcoes::brasil()};
    std::string counts;
    const auto appendText = [&](const Column& column) {
        if (columnIsNull(reader, column)) return;
        std::uint16_t length = 0;
        std::memcpy(&length, output.data() + column.offset, sizeof length);
        counts.append(reinterpret_cast<const char*>(output.data() + column.offset + sizeof length), length);
    };
    for (std::size_t k = 1;; ++k) {
        const auto more = std::find_if(columns.begin(), columns.end(), [&](const Column& column) {
            return column.name == "RC" + std::to_string(k);
        });
        if (more == columns.end()) break;
        appendText(*more);
    }
    appendText(columns.front());
    std::uint64_t rows = 0;
    std::size_t i = 0;
    for (std::size_t k = 0; k < counts.size() && i < count; ++k) {
        const char c = counts[k];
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
    if (columns.size() < 3 || columns[1].name != "CH") return executed;
    // What CM moved into CM1, CM2 ..., then what overflowed into the blob CB, then CM, then what CH
    // holds.
    std::string changes;
    for (std::size_t k = 1;; ++k) {
        const auto moved = std::find_if(columns.begin(), columns.end(), [&](const Column& column) {
            return column.name == "CM" + std::to_string(k);
        });
        if (moved == columns.end() || columnIsNull(reader, *moved)) break;
        std::uint16_t movedLength = 0;
        std::memcpy(&movedLength, output.data() + moved->offset, sizeof movedLength);
        changes.append(reinterpret_cast<const char*>(output.data() + moved->offset + sizeof movedLength),
                       movedLength);
    }
    if (!columnIsNull(reader, columns[2])) changes += columnText(reader, columns[2]);
    if (columns.size() > 3 && columns[3].name == "CM" && !columnIsNull(reader, columns[3])) {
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
        // A unit of one statement needs no savepoint: a statement the database refuses leaves
        // nothing behind.
        const bool alone = i + 1 == count || statements_[i + 1].unit != unit;
        if (!alone) attachment_.run("SAVEPOINT LOTE_DA_UNIDADE");
        const auto undoUnit = [&] {
            if (alone) return;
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
        if (!alone) attachment_.run("RELEASE SAVEPOINT LOTE_DA_UNIDADE");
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
