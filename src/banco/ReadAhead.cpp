#include "banco/ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <unordered_set>

#include "banco/Attachment.h"
#include "banco/DatabaseError.h"
#include "banco/Prepared.h"
#include "banco/Result.h"
#include "banco/SqlText.h"
#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"

namespace banco {

using fb::Ref;
using fb::Status;

namespace {

// Limits of one request: well below the engine's 255 tables (each key's select names the lookup's
// tables again) and its limits on texts.
constexpr std::size_t kMaxKeysPerRequest = 200;
constexpr std::size_t kMaxContexts = 240;
constexpr std::size_t kMaxBlockText = 48 * 1024;
// What a key adds to the text of a request besides the lookup's own text: its place ("I_ = 12;"),
// FOR, INTO and SUSPEND; for each column its name in the INTO list; for each value its declaration
// besides its type (", K12_3  = ?").
constexpr std::size_t kKeyText = 40;
constexpr std::size_t kColumnText = 6;
constexpr std::size_t kKeyValueText = 12;

}  // namespace

std::string valueText(const Param& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return "N:";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return "T:" + v;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return "I:" + std::to_string(v);
            } else if constexpr (std::is_same_v<T, funcoes::Amount>) {
                return "A:" + v.toString();
            } else if constexpr (std::is_same_v<T, funcoes::ExactDecimal>) {
                return "E:" + v.toString();
            } else if constexpr (std::is_same_v<T, Date>) {
                return "D:" + std::to_string(v.year) + "-" + std::to_string(v.month) + "-" +
                       std::to_string(v.day);
            } else {
                return "M:" + std::to_string(v.date.year) + "-" + std::to_string(v.date.month) + "-" +
                       std::to_string(v.date.day) + " " + std::to_string(v.hour) + ":" +
                       std::to_string(v.minute) + ":" + std::to_string(v.second);
            }
        },
        value);
}

std::vector<std::string> valueTexts(const std::vector<Param>& values) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const auto& value : values) texts.push_back(valueText(value));
    return texts;
}

KeyKind keyKindOf(const std::string& declaredType) {
    for (const char* whole : {"SMALLINT", "INTEGER", "BIGINT"})
        if (declaredType == whole) return KeyKind::Integer;
    if (declaredType.rfind("CHAR(", 0) == 0 || declaredType.rfind("VARCHAR(", 0) == 0) return KeyKind::Text;
    return KeyKind::Other;
}

namespace {

// An integer as the database reads it from a text: blanks around it, a sign, digits (leading zeros
// count for nothing). Anything else it would refuse or round: not compared.
std::optional<std::int64_t> integerOfText(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    const auto last = text.find_last_not_of(' ');
    std::string_view digits(text.data() + first, last - first + 1);
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 18) {
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        if (digits.empty() || digits.size() > 18) return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::string dateText(const Date& date) {
    return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" + std::to_string(date.day);
}

}  // namespace

std::optional<std::string> keyText(const std::vector<Param>& key, const std::vector<KeyKind>& kinds) {
    if (kinds.size() != key.size()) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const KeyKind kind = kinds[i];
        bool compared = true;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Null>) {
                    text += "\x01N";  // matches no row, whatever the type
                } else if constexpr (std::is_same_v<T, std::string>) {
                    if (kind == KeyKind::Text) {
                        // Texts compare without their trailing blanks.
                        const auto end = v.find_last_not_of(' ');
                        text += "\x01T";
                        text.append(v, 0, end == std::string::npos ? 0 : end + 1);
                    } else if (const auto value =
                                   kind == KeyKind::Integer ? integerOfText(v) : std::nullopt) {
                        text += "\x01I" + std::to_string(*value);
                    } else {
                        compared = false;
                    }
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    if (kind == KeyKind::Text) {
                        text += "\x01T" + std::to_string(v);  // the database's text of an integer
                    } else {
                        text += "\x01I" + std::to_string(v);
                    }
                } else if constexpr (std::is_same_v<T, Date>) {
                    if (kind == KeyKind::Other) {
                        text +=
                            "\x01"
                            "d" +
                            dateText(v);
                    } else {
                        compared = false;
                    }
                } else if constexpr (std::is_same_v<T, Timestamp>) {
                    if (kind == KeyKind::Other) {
                        text +=
                            "\x01"
                            "t" +
                            dateText(v.date) + " " + std::to_string(v.hour) + ":" + std::to_string(v.minute) +
                            ":" + std::to_string(v.second);
                    } else {
                        compared = false;
                    }
                } else {
                    // A decimal: its spelling is not the database's comparison.
                    compared = false;
                }
            },
            key[i]);
        if (!compared) return std::nullopt;
    }
    return text;
}

struct ReadAhead::Held {
    std::vector<std::vector<unsigned char>> rows;  // in the lookup's own output message
};

struct ReadAhead::State {
    Lookup lookup;
    std::vector<std::string> tables;                       // the tables it reads
    std::unordered_map<std::string, WriteEffect> effects;  // of the writes seen, by their texts
    std::unordered_map<std::string, Held> answers;         // by keyText
    std::vector<std::vector<Param>> wanted;
    std::unordered_set<std::string> wantedKeys;
    // How a block declares its keys and its columns; none known yet, or none it can declare (a
    // blob): then the lookup runs row by row.
    bool described = false;
    bool usable = true;
    std::vector<std::string> keyTypes;
    std::vector<KeyKind> keyKinds;
    std::vector<std::string> columnTypes;
    std::vector<std::string> pieces;  // the text cut at its markers
    std::size_t keysPerRequest = kMaxKeysPerRequest;
    std::map<std::size_t, std::unique_ptr<detail::PreparedStatement>> blocks;  // by number of keys
};

ReadAhead::ReadAhead(detail::Attachment& attachment) : attachment_(attachment) {}
ReadAhead::~ReadAhead() = default;

void ReadAhead::declare(const std::vector<Lookup>& lookups) {
    lookups_.clear();
    bySql_.clear();
    for (const Lookup& lookup : lookups) {
        auto state = std::make_unique<State>();
        state->lookup = lookup;
        state->tables = tablesRead(lookup.sql);
        bySql_.emplace(lookup.sql, state.get());
        lookups_.push_back(std::move(state));
    }
}

std::vector<std::string> ReadAhead::lookups() const {
    std::vector<std::string> texts;
    for (const auto& state : lookups_) texts.push_back(state->lookup.sql);
    return texts;
}

ReadAhead::State* ReadAhead::find(const std::string& sql) {
    const auto found = bySql_.find(sql);
    return found == bySql_.end() ? nullptr : found->second;
}

void ReadAhead::want(const std::string& sql, const std::vector<Param>& key) {
    State* state = find(sql);
    if (!state) return;
    // Keys are held by the values the lookup compares: its parameters' types are needed first.
    if (!state->described) describe(*state, attachment_.prepare(sql));
    if (!state->usable) return;
    auto text = keyText(key, state->keyKinds);
    if (!text) return;  // a key compared otherwise than by its value: its row reads the database
    if (state->answers.count(*text) > 0 || !state->wantedKeys.insert(*text).second) return;
    state->wanted.push_back(key);
}

void ReadAhead::fetch() {
    for (auto& state : lookups_) {
        if (state->wanted.empty()) continue;
        auto keys = std::move(state->wanted);
        state->wanted.clear();
        state->wantedKeys.clear();
        if (state->usable) fetch(*state, keys);
    }
}

void ReadAhead::describe(State& state, const detail::PreparedStatement& lookup) {
    state.described = true;
    const auto markers = detail::parameterMarkers(state.lookup.sql);
    state.usable = markers.size() == lookup.inputCount && !lookup.columns.empty() &&
                   detail::declaredTypes(lookup.inputMetadata.get(), lookup.inputCount, state.keyTypes) &&
                   detail::declaredTypes(lookup.outputMetadata.get(),
                                         static_cast<unsigned>(lookup.columns.size()), state.columnTypes);
    state.keyKinds.clear();
    for (const auto& type : state.keyTypes) state.keyKinds.push_back(keyKindOf(type));
    if (state.keyKinds.size() != markers.size()) state.usable = false;
    state.pieces = detail::piecesBetween(state.lookup.sql, markers);
    std::size_t perKey = state.lookup.sql.size() + kKeyText + kColumnText * state.columnTypes.size();
    for (const auto& type : state.keyTypes) perKey += type.size() + kKeyValueText;
    const std::size_t byText = kMaxBlockText / perKey;
    // A select names each of its tables once, and an aggregate a context more for each.
    const std::size_t byTables = kMaxContexts / (2 * std::max<std::size_t>(1, state.tables.size()));
    state.keysPerRequest = std::max<std::size_t>(1, std::min({kMaxKeysPerRequest, byText, byTables}));
}

// EXECUTE BLOCK (K0_0 type = ?, ...) RETURNS (I_ INTEGER, C0 type, ...): the lookup's own select
// once for each of `count` keys, each of its rows returned with the key's place. Null when the
// engine refuses it: for naming too many tables (fewer keys a request from now on), or at all
// (the lookup then runs row by row).
detail::PreparedStatement* ReadAhead::block(State& state, std::size_t count,
                                            Firebird::ITransaction* transaction) {
    auto& block = state.blocks[count];
    if (block) return block.get();
    std::string declarations, body;
    for (std::size_t k = 0; k < count; ++k) {
        body += "I_ = " + std::to_string(k) + ";\nFOR ";
        for (std::size_t piece = 0; piece < state.pieces.size(); ++piece) {
            body += state.pieces[piece];
            if (piece + 1 == state.pieces.size()) continue;
            const std::string name = "K" + std::to_string(k) + "_" + std::to_string(piece);
            body += ":" + name;
            declarations += (declarations.empty() ? "" : ", ") + name + " " + state.keyTypes[piece] + " = ?";
        }
        body += "\nINTO ";
        for (std::size_t c = 0; c < state.columnTypes.size(); ++c)
            body += (c == 0 ? ":C" : ", :C") + std::to_string(c);
        body += "\nDO SUSPEND;\n";
    }
    std::string results = "I_ INTEGER";
    for (std::size_t c = 0; c < state.columnTypes.size(); ++c)
        results += ", C" + std::to_string(c) + " " + state.columnTypes[c];
    std::string text = "EXECUTE BLOCK ";
    if (!declarations.empty()) text += "(" + declarations + ") ";
    text += "RETURNS (" + results + ")\nAS\nBEGIN\n" + body + "END";
    try {
        block = detail::StatementCache::prepareUncached(attachment_.get(), transaction, text);
        return block.get();
    } catch (const DatabaseError& error) {
        state.blocks.erase(count);
        attachment_.checkConnectionLost(std::current_exception());
        if (error.hasCode(isc_too_many_contexts) && count > 1) {
            state.keysPerRequest = std::max<std::size_t>(1, count / 2);
        } else {
            state.usable = false;
        }
        return nullptr;
    }
}

void ReadAhead::fetch(State& state, const std::vector<std::vector<Param>>& keys) {
    auto* attachment = attachment_.get();
    fb::Transaction own;
    Firebird::ITransaction* transaction = attachment_.transaction();
    if (!transaction) {
        own = attachment_.startOwnTransaction();
        transaction = own.get();
    }
    auto& lookup = attachment_.cache().prepare(attachment, transaction, state.lookup.sql);
    if (!state.described) describe(state, lookup);
    // A key that cannot be sent (a character the code page lacks, a text longer than a message
    // carries) is left without an answer, so that its row meets the error itself.
    std::vector<std::vector<Param>> sendable;
    std::vector<unsigned char> scratch;
    for (const auto& key : keys) {
        try {
            detail::bindParameters(lookup, key, scratch);
            sendable.push_back(key);
        } catch (const DatabaseError&) {
        } catch (const funcoes::ConversionError&) {
        }
    }
    for (std::size_t first = 0; state.usable && first < sendable.size();) {
        const std::size_t count = std::min(state.keysPerRequest, sendable.size() - first);
        const std::span<const std::vector<Param>> chunk(sendable.data() + first, count);
        if (!block(state, count, transaction)) continue;  // fewer keys a request, or none at all
        ask(state, lookup, chunk, transaction);
        first += count;
    }
    own.commit();
}

// Runs the block for `keys`. A key whose select the database refuses (a text bound to a numeric
// column that it cannot convert) is left without an answer, so that its row meets the error itself:
// the request is split until the refused key is alone.
void ReadAhead::ask(State& state, const detail::PreparedStatement& lookup,
                    std::span<const std::vector<Param>> keys, Firebird::ITransaction* transaction) {
    detail::PreparedStatement* prepared = block(state, keys.size(), transaction);
    if (!prepared) return;
    Status status;
    // The values travel as the keys bind them; the server converts them to the declared types.
    std::vector<unsigned char> messages;
    std::vector<const detail::InputLayout*> layouts;
    std::vector<std::size_t> offsets;
    for (const auto& key : keys) {
        offsets.push_back(messages.size());
        layouts.push_back(detail::bindParameters(const_cast<detail::PreparedStatement&>(lookup), key,
                                                 messages, messages.size()));
    }
    std::vector<detail::MessagePart> parts;
    for (std::size_t k = 0; k < keys.size(); ++k) parts.push_back({layouts[k], messages.data() + offsets[k]});
    const auto input = detail::mergedLayout(prepared->inputMetadata.get(), parts);
    std::vector<unsigned char> inputMessage;
    detail::fillMerged(*input, parts, inputMessage);

    std::vector<std::vector<std::vector<unsigned char>>> rows(keys.size());
    auto* output = prepared->outputMetadata.get();
    std::vector<unsigned char> row(prepared->outputLength);
    try {
        Ref<Firebird::IResultSet> cursor(
            prepared->statement->openCursor(&status, transaction, input->metadata.get(),
                                            inputMessage.empty() ? nullptr : inputMessage.data(), output, 0));
        ++requests_;
        const unsigned place = prepared->columns.front().offset;
        while (cursor->fetchNext(&status, row.data()) == Firebird::IStatus::RESULT_OK) {
            std::int32_t k = 0;
            std::memcpy(&k, row.data() + place, sizeof k);
            if (k < 0 || static_cast<std::size_t>(k) >= keys.size()) continue;
            std::vector<unsigned char> own(lookup.outputLength, 0);
            for (unsigned c = 0; c < lookup.columns.size(); ++c) {
                const auto& column = lookup.columns[c];
                const auto& answered = prepared->columns[c + 1];
                std::memcpy(own.data() + column.offset, row.data() + answered.offset, column.messageBytes());
                std::memcpy(own.data() + column.nullOffset, row.data() + answered.nullOffset, sizeof(short));
            }
            rows[static_cast<std::size_t>(k)].push_back(std::move(own));
        }
        cursor->close(&status);
        cursor.release();
    } catch (const DatabaseError&) {
        attachment_.checkConnectionLost(std::current_exception());
        if (keys.size() == 1) return;
        const std::size_t half = keys.size() / 2;
        ask(state, lookup, keys.first(half), transaction);
        ask(state, lookup, keys.subspan(half), transaction);
        return;
    }
    // Every key of the request has its answer, rows or none.
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (auto text = keyText(keys[k], state.keyKinds)) state.answers[*text].rows = std::move(rows[k]);
}

std::vector<std::string> ReadAhead::firstRow(const std::string& sql, const std::vector<Param>& key) {
    State* state = find(sql);
    if (!state || !state->described) return {};
    const auto text = keyText(key, state->keyKinds);
    if (!text) return {};
    const auto found = state->answers.find(*text);
    if (found == state->answers.end() || found->second.rows.empty()) return {};
    auto& lookup = attachment_.prepare(sql);
    const detail::RowReader reader{found->second.rows.front(), attachment_.handle(),
                                   attachment_.transaction(), funcoes::brasil()};
    std::vector<std::string> texts;
    for (const auto& column : lookup.columns) texts.push_back(detail::columnText(reader, column));
    return texts;
}

bool ReadAhead::serve(const std::string& sql, const std::vector<Param>& params, detail::ResultState& result) {
    State* state = find(sql);
    if (!state || !state->usable || !state->described) return false;
    const auto text = keyText(params, state->keyKinds);
    if (!text) return false;
    const auto found = state->answers.find(*text);
    if (found == state->answers.end()) return false;
    result.prepared = &attachment_.prepare(sql);
    result.transaction = attachment_.transaction();
    result.memory = found->second.rows;
    result.next = 0;
    result.inMemory = true;
    result.row.assign(result.prepared->outputLength, 0);
    result.hasRow = !result.memory.empty();
    if (result.hasRow) result.row = result.memory[result.next++];
    result.eof = !result.hasRow;
    result.open = true;
    ++served_;
    return true;
}

void ReadAhead::written(const std::string& sql, const std::vector<Param>& params) {
    for (auto& state : lookups_) {
        if (state->answers.empty()) continue;
        auto known = state->effects.find(sql);
        if (known == state->effects.end())
            known = state->effects.emplace(sql, effectOn(state->lookup.sql, sql)).first;
        const WriteEffect& effect = known->second;
        if (effect.kind == WriteEffect::Kind::None) continue;
        std::vector<Param> key;
        for (const int index : effect.key) {
            if (index < 0 || static_cast<std::size_t>(index) >= params.size()) {
                key.clear();
                break;
            }
            key.push_back(params[static_cast<std::size_t>(index)]);
        }
        // A key that cannot be compared by value may match any answer.
        const auto text = effect.kind == WriteEffect::Kind::Key && !key.empty()
                              ? keyText(key, state->keyKinds)
                              : std::nullopt;
        if (text) {
            state->answers.erase(*text);
        } else {
            state->answers.clear();
        }
    }
}

}  // namespace banco
