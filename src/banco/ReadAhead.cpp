#include "banco/ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <unordered_set>

#include "banco/Attachment.h"
#include "banco/DatabaseError.h"
#include "banco/Passes.h"
#include "banco/Prepared.h"
#include "banco/Result.h"
#include "banco/SqlText.h"
#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"

namespace banco {

using fb::Ref;
using fb::Status;

namespace {

// Limits of one request: its keys (each a pass of the block's loop) and their values; the engine's
// time to prepare a block grows faster than its values.
constexpr std::size_t kMaxKeysPerRequest = 1500;
constexpr std::size_t kMaxValuesPerRequest = 4000;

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

// An entry without rows is still an answer: the select was run and found nothing. A key that was
// not read, or was refused, has no entry at all.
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
};

ReadAhead::ReadAhead(detail::Attachment& attachment) : attachment_(attachment) {}
ReadAhead::~ReadAhead() = default;

void ReadAhead::declare(const std::vector<Lookup>& lookups) {
    blocks_.clear();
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
}

// The keys of one lookup in a request.
struct ReadAhead::Part {
    State* state = nullptr;
    const detail::PreparedStatement* lookup = nullptr;
    std::span<const std::vector<Param>> keys;
};

// EXECUTE BLOCK (P0 VARCHAR(n) CHARACTER SET OCTETS = ?, P1 type = ?, ...) RETURNS (I_ INTEGER,
// R0_0 type, ..., R1_0 type, ...): a loop over the keys of every lookup of the request, each
// lookup's own select written once and run for each of its keys; each of its rows comes back with
// the key's pass. Which lookup a pass is goes in P0 (see Passes.h), so that the text depends only on
// the lookups and the keys each has room for. Null when the engine refuses it.
detail::PreparedStatement* ReadAhead::block(std::span<const Part> parts,
                                            Firebird::ITransaction* transaction) {
    BlockKey key;
    for (const auto& part : parts) key.emplace_back(part.state, detail::roomFor(part.keys.size()));
    auto& block = blocks_[key];
    if (block) return block.get();
    std::size_t room = 0;
    for (const auto& [state, keys] : key) room += keys;
    std::string declarations = "P0 " + detail::passOrderType(room) + " = ?", variables, body,
                results = "I_ INTEGER";
    std::size_t parameter = 1;
    body +=
        "I_ = 0;\nWHILE (I_ < CHAR_LENGTH(:P0)) DO BEGIN\nF_ = ASCII_VAL(SUBSTRING(:P0 FROM I_ + 1 FOR "
        "1));\n";
    variables += "DECLARE VARIABLE F_ INTEGER;\n";
    for (std::size_t l = 0; l < key.size(); ++l) {
        const State& state = *key[l].first;
        const std::size_t keys = key[l].second;
        const std::string prefix = "L" + std::to_string(l) + "_";
        std::vector<std::string> values;
        for (std::size_t piece = 0; piece < state.keyTypes.size(); ++piece) {
            values.push_back(prefix + "K" + std::to_string(piece));
            variables += "DECLARE VARIABLE " + values.back() + " " + state.keyTypes[piece] + ";\n";
        }
        std::vector<std::vector<std::string>> inputs(keys);
        for (auto& pass : inputs)
            for (const auto& type : state.keyTypes) {
                pass.push_back("P" + std::to_string(parameter++));
                declarations += ", " + pass.back() + " " + type + " = ?";
            }
        std::string into;
        for (std::size_t c = 0; c < state.columnTypes.size(); ++c) {
            const std::string column = "R" + std::to_string(l) + "_" + std::to_string(c);
            results += ", " + column + " " + state.columnTypes[c];
            into += (c == 0 ? ":" : ", :") + column;
        }
        const std::string counter = prefix + "C";
        variables += "DECLARE VARIABLE " + counter + " INTEGER = 0;\n";
        body += std::string(l == 0 ? "" : "ELSE ") + "IF (F_ = " + std::to_string(l + 1) + ") THEN BEGIN\n";
        if (!values.empty())
            detail::choosePass(body, counter, 0, keys, [&](std::size_t pass) {
                std::string leaf;
                for (std::size_t j = 0; j < values.size(); ++j)
                    leaf += values[j] + " = :" + inputs[pass][j] + ";\n";
                return leaf;
            });
        body += "FOR ";
        for (std::size_t piece = 0; piece < state.pieces.size(); ++piece) {
            body += state.pieces[piece];
            if (piece + 1 < state.pieces.size()) body += ":" + values[piece];
        }
        // A line break first: the select may end in a comment.
        body += "\nINTO " + into + "\nDO SUSPEND;\n" + counter + " = " + counter + " + 1;\nEND\n";
    }
    body += "I_ = I_ + 1;\nEND\n";
    const std::string text = "EXECUTE BLOCK (" + declarations + ") RETURNS (" + results + ")\nAS\n" +
                             variables + "BEGIN\n" + body + "END";
    try {
        block = detail::StatementCache::prepareUncached(attachment_.get(), transaction, text);
        return block.get();
    } catch (const DatabaseError&) {
        blocks_.erase(key);
        attachment_.checkConnectionLost(std::current_exception());
        return nullptr;
    }
}

void ReadAhead::fetch() {
    std::vector<std::pair<State*, std::vector<std::vector<Param>>>> wanted;
    for (auto& state : lookups_) {
        if (state->wanted.empty()) continue;
        auto keys = std::move(state->wanted);
        state->wanted.clear();
        state->wantedKeys.clear();
        if (state->usable) wanted.emplace_back(state.get(), std::move(keys));
    }
    if (wanted.empty()) return;
    auto* attachment = attachment_.get();
    fb::Transaction own;
    Firebird::ITransaction* transaction = attachment_.transaction();
    if (!transaction) {
        own = attachment_.startOwnTransaction();
        transaction = own.get();
    }
    // A key that cannot be sent (a character the code page lacks, a text longer than a message
    // carries) is left without an answer, so that its row meets the error itself.
    std::vector<std::pair<State*, std::vector<std::vector<Param>>>> sendable;
    std::vector<const detail::PreparedStatement*> lookups;
    std::vector<unsigned char> scratch;
    for (auto& [state, keys] : wanted) {
        auto& lookup = attachment_.cache().prepare(attachment, transaction, state->lookup.sql);
        if (!state->described) describe(*state, lookup);
        if (!state->usable) continue;
        std::vector<std::vector<Param>> good;
        for (auto& key : keys) {
            try {
                detail::bindParameters(lookup, key, scratch);
                good.push_back(std::move(key));
            } catch (const DatabaseError&) {
            } catch (const funcoes::ConversionError&) {
            }
        }
        if (good.empty()) continue;
        sendable.emplace_back(state, std::move(good));
        lookups.push_back(&lookup);
    }
    // The keys of every lookup in as few requests as their limits allow.
    std::vector<Part> request;
    std::size_t keysInRequest = 0, valuesInRequest = 0;
    const auto send = [&] {
        if (!request.empty()) ask(request, transaction);
        request.clear();
        keysInRequest = valuesInRequest = 0;
    };
    for (std::size_t l = 0; l < sendable.size(); ++l) {
        const auto& keys = sendable[l].second;
        const std::size_t perKey = std::max<std::size_t>(1, sendable[l].first->keyTypes.size());
        for (std::size_t first = 0; first < keys.size();) {
            if (keysInRequest == kMaxKeysPerRequest || valuesInRequest + perKey > kMaxValuesPerRequest)
                send();
            // Each key may have room for half as many again.
            const std::size_t room = std::min(kMaxKeysPerRequest - keysInRequest,
                                              (kMaxValuesPerRequest - valuesInRequest) / perKey) *
                                     2 / 3;
            const std::size_t count = std::min(std::max<std::size_t>(1, room), keys.size() - first);
            request.push_back({sendable[l].first, lookups[l], std::span(keys).subspan(first, count)});
            keysInRequest += detail::roomFor(count);
            valuesInRequest += detail::roomFor(count) * perKey;
            first += count;
        }
    }
    send();
    own.commit();
}

// Runs the block for `parts`. A lookup whose block the engine refuses runs row by row from then
// on. A key whose select the database refuses (a text bound to a numeric column that it cannot
// convert) is left without an answer, so that its row meets the error itself: the request is split
// until the refused key is alone.
void ReadAhead::ask(std::span<const Part> parts, Firebird::ITransaction* transaction) {
    const auto eachAlone = [&] {
        for (const auto& part : parts) ask(std::span(&part, 1), transaction);
    };
    detail::PreparedStatement* prepared = block(parts, transaction);
    if (!prepared) {
        if (parts.size() > 1) return eachAlone();
        parts.front().state->usable = false;
        return;
    }
    Status status;
    // The values travel as the keys bind them; the server converts them to the declared types.
    std::vector<unsigned char> passOrder;
    std::vector<unsigned char> messages;
    std::vector<std::pair<const detail::InputLayout*, std::size_t>> bound;
    for (std::size_t l = 0; l < parts.size(); ++l) {
        auto& lookup = const_cast<detail::PreparedStatement&>(*parts[l].lookup);
        for (const auto& key : parts[l].keys) {
            passOrder.push_back(static_cast<unsigned char>(l + 1));
            const std::size_t offset = messages.size();
            bound.emplace_back(detail::bindParameters(lookup, key, messages, offset), offset);
        }
    }
    detail::PassOrder order;
    detail::NullMessages empty;
    std::vector<detail::MessagePart> messageParts{order.part(passOrder)};
    std::size_t pass = 0;
    for (const auto& part : parts) {
        const detail::InputLayout* first = bound[pass].first;
        for (std::size_t k = 0; k < part.keys.size(); ++k, ++pass)
            messageParts.push_back({bound[pass].first, messages.data() + bound[pass].second});
        for (std::size_t k = part.keys.size(); k < detail::roomFor(part.keys.size()); ++k)
            if (first) messageParts.push_back({first, empty.of(*first)});
    }
    const auto input = detail::mergedLayout(prepared->inputMetadata.get(), messageParts);
    std::vector<unsigned char> inputMessage;
    detail::fillMerged(*input, messageParts, inputMessage);

    // Each pass's lookup and its first column among the block's results.
    std::vector<std::size_t> partOf, keyOf, firstColumn;
    std::size_t column = 1;
    for (std::size_t l = 0; l < parts.size(); ++l) {
        firstColumn.push_back(column);
        column += parts[l].lookup->columns.size();
        for (std::size_t k = 0; k < parts[l].keys.size(); ++k) {
            partOf.push_back(l);
            keyOf.push_back(k);
        }
    }
    std::vector<std::vector<std::vector<unsigned char>>> rows(partOf.size());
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
            if (k < 0 || static_cast<std::size_t>(k) >= partOf.size()) continue;
            const auto& lookup = *parts[partOf[static_cast<std::size_t>(k)]].lookup;
            const std::size_t from = firstColumn[partOf[static_cast<std::size_t>(k)]];
            std::vector<unsigned char> own(lookup.outputLength, 0);
            for (unsigned c = 0; c < lookup.columns.size(); ++c) {
                const auto& column = lookup.columns[c];
                const auto& answered = prepared->columns[from + c];
                std::memcpy(own.data() + column.offset, row.data() + answered.offset, column.messageBytes());
                std::memcpy(own.data() + column.nullOffset, row.data() + answered.nullOffset, sizeof(short));
            }
            rows[static_cast<std::size_t>(k)].push_back(std::move(own));
        }
        cursor->close(&status);
        cursor.release();
    } catch (const DatabaseError&) {
        attachment_.checkConnectionLost(std::current_exception());
        if (parts.size() > 1) return eachAlone();
        const auto& part = parts.front();
        if (part.keys.size() == 1) return;
        const std::size_t half = part.keys.size() / 2;
        const Part halves[] = {{part.state, part.lookup, part.keys.first(half)},
                               {part.state, part.lookup, part.keys.subspan(half)}};
        ask(std::span(halves, 1), transaction);
        ask(std::span(halves + 1, 1), transaction);
        return;
    }
    // Every key of the request has its answer, rows or none.
    for (std::size_t p = 0; p < partOf.size(); ++p) {
        State& state = *parts[partOf[p]].state;
        if (auto text = keyText(parts[partOf[p]].keys[keyOf[p]], state.keyKinds))
            state.answers[*text].rows = std::move(rows[p]);
    }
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
