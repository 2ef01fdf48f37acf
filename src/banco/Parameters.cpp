// Binding typed parameter values to a prepared statement's input message.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "banco/DatabaseError.h"
#include "banco/Prepared.h"
#include "funcoes/Conversion.h"

namespace banco::detail {

using fb::Status;

namespace {

// The id of WIN1252 in kCharacterSets below; it is declared for every bound text because
// bindParameters converts them with ToWin1252.
constexpr unsigned kWin1252 = 53;
// In bytes, without the two of the length word. It caps both the buckets and what checkLength lets
// through.
constexpr unsigned kMaxVarchar = 32765;

// Text parameters are declared in a few sizes so that rows of different text lengths share one
// input message instead of rebuilding it for every row.
unsigned textBucket(std::size_t bytes) {
    // Sizes double from 32 up to the cap: 0 to 32 bytes give 32, 33 give 64, and 20,000 give
    // 32,765, since doubling 16,384 would pass the cap.
    unsigned bucket = 32;
    while (bucket < bytes && bucket < kMaxVarchar)
        bucket = bucket * 2 > kMaxVarchar ? kMaxVarchar : bucket * 2;
    // The first branch is for a text above the cap, where the loop stops short; bindParameters has
    // already refused such a text through checkLength.
    return bytes > bucket ? static_cast<unsigned>(bytes) : bucket;
}

// A text longer than a message carries (its length word would wrap: 65,536 bytes were sent as
// none, 65,548 as their first 12; a text for a blob parameter travels so too) fails before
// anything is sent, as the server fails one longer than its parameter ("string right
// truncation", which names the cell): it is never cut. The message gives the parameter's own
// length when it declares one.
void checkLength(const std::string& bytes, Firebird::IMessageMetadata* declared, unsigned index) {
    // The size is that of the converted text, so it counts WIN1252 bytes, one per character, and
    // not the bytes of the caller's string.
    if (bytes.size() <= kMaxVarchar) return;
    Status status;
    // The lowest bit of a type only says that it may be null; it is masked off before comparing
    // with the SQL_ constants.
    const unsigned type = declared->getType(&status, index) & ~1u;
    // This stands for a parameter that is not a character type, such as a blob. A VARCHAR declared
    // with 20 bytes reports 20 instead.
    unsigned expected = kMaxVarchar;
    if (type == SQL_VARYING || type == SQL_TEXT)
        expected = std::min(declared->getLength(&status, index), kMaxVarchar);
    constexpr long kArithmeticException = 335544321;  // isc_arith_except
    constexpr long kStringTruncation = 335544914;     // isc_string_truncation
    throw DatabaseError(
        "arithmetic exception, numeric overflow, or string truncation\n"
        "-string right truncation\n"
        "-expected length " +
            std::to_string(expected) + ", actual " + std::to_string(bytes.size()),
        {kArithmeticException, kStringTruncation}, "22001");
}

// Copies byte by byte, so the offset need not be aligned for T. There is no bounds check: the
// buffer must already reach offset + sizeof value.
template <class T>
void put(std::vector<unsigned char>& buffer, unsigned offset, const T& value) {
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

// The signature of a parameter list: its types, text buckets and decimals ("b32,c,").
void signatureOf(const std::vector<Param>& params, const std::vector<std::string>& texts,
                 std::string& signature) {
    // The signature is the key of PreparedStatement::layouts, so whatever makes buildLayout
    // declare a parameter differently must show in it. If it missed something, a row would be
    // written with the layout of another.
    signature.clear();
    char digits[16];
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& param = params[i];
        // The letter comes from the position of the alternative in the variant, so a null has a
        // letter of its own and a column that is sometimes null uses a second layout.
        signature.push_back(static_cast<char>('a' + param.index()));
        unsigned number = 0;
        bool withNumber = false;
        if (std::holds_alternative<std::string>(param)) {
            // Must be the same bucket that buildLayout declares, so both compute it from the
            // converted text.
            number = textBucket(texts[i].size());
            withNumber = true;
        } else if (const auto* exact = std::get_if<funcoes::ExactDecimal>(&param)) {
            // The decimals become the scale of the field, so 1.5 and 1.25 held with 1 and 2
            // decimals need different layouts. An Amount needs no number, as its scale is fixed.
            number = static_cast<unsigned>(exact->decimals);
            withNumber = true;
        }
        if (withNumber) {
            const int length = std::snprintf(digits, sizeof digits, "%u", number);
            signature.append(digits, static_cast<std::size_t>(length));
        }
        signature.push_back(',');
    }
}

// Starts from the message the server described and overrides the type of each value with that of
// the bound parameter, leaving the conversion to the column's type to the server. The offsets are
// read back from the finished metadata, because they depend on all the fields together.
std::unique_ptr<InputLayout> buildLayout(PreparedStatement& prepared, const std::vector<Param>& params,
                                         const std::vector<std::string>& texts,
                                         const std::string& signature) {
    Status status;
    auto* original = prepared.inputMetadata.get();
    fb::Ref<Firebird::IMetadataBuilder> builder(original->getBuilder(&status));
    for (unsigned i = 0; i < params.size(); ++i) {
        const auto& param = params[i];
        auto declare = [&](unsigned type, unsigned length, int scale) {
            // The added bit makes the field nullable. The subtype is reset on the next line, so
            // that the one of the server's own column does not stay on a field of another type.
            builder->setType(&status, i, type | 1);
            builder->setSubType(&status, i, 0);
            builder->setLength(&status, i, length);
            builder->setScale(&status, i, scale);
        };
        if (std::holds_alternative<Null>(param)) {
            // NULL keeps the type the server expects.
            builder->setType(&status, i, original->getType(&status, i) | 1);
        } else if (std::holds_alternative<std::string>(param)) {
            // Declares the bucket, not the size of this text; the length word written by
            // bindParameters gives the real size of each row.
            declare(SQL_VARYING, textBucket(texts[i].size()), 0);
            builder->setCharSet(&status, i, kWin1252);
        } else if (std::holds_alternative<std::int64_t>(param)) {
            declare(SQL_INT64, 8, 0);
        } else if (std::holds_alternative<funcoes::Amount>(param)) {
            // The value travels as a whole number of ten-thousandths: 12.34 is sent as 123400 with
            // scale -4. bindParameters writes it with tenThousandths(), so the two must agree.
            declare(SQL_INT64, 8, -4);
        } else if (const auto* exact = std::get_if<funcoes::ExactDecimal>(&param)) {
            // The scale is negative for digits after the point: unscaled 1234 with 2 decimals is
            // declared with scale -2 and reads as 12.34.
            declare(SQL_INT64, 8, -exact->decimals);
        } else if (std::holds_alternative<Date>(param)) {
            declare(SQL_TYPE_DATE, sizeof(ISC_DATE), 0);
        } else if (std::holds_alternative<Timestamp>(param)) {
            declare(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP), 0);
        }
    }
    auto layout = std::make_unique<InputLayout>();
    layout->signature = signature;
    layout->metadata.reset(builder->getMetadata(&status));
    layout->length = layout->metadata->getMessageLength(&status);
    for (unsigned i = 0; i < params.size(); ++i) {
        layout->offsets.push_back(layout->metadata->getOffset(&status, i));
        layout->nullOffsets.push_back(layout->metadata->getNullOffset(&status, i));
        const unsigned type = layout->metadata->getType(&status, i) & ~1u;
        const unsigned length = layout->metadata->getLength(&status, i);
        // getLength leaves out a VARCHAR's length word, so two bytes are added. fillMerged and
        // boundValue copy this many bytes, and without them would lose the end of the text.
        layout->sizes.push_back(type == SQL_VARYING ? length + 2 : length);
    }
    return layout;
}

}  // namespace

// Appends to `types` without clearing it first. On false the list is partial and ends with the
// empty string, so it must not be used.
bool declaredTypes(Firebird::IMessageMetadata* metadata, unsigned count, std::vector<std::string>& types) {
    for (unsigned i = 0; i < count; ++i) {
        types.push_back(declaredType(metadata, i));
        if (types.back().empty()) return false;
    }
    return true;
}

// The markers must be in ascending order, as parameterMarkers gives them. "x=? OR y=?" with
// markers 2 and 9 gives "x=", " OR y=" and "": the last piece is kept even when empty, so that a
// parameter always has a piece on each side.
std::vector<std::string> piecesBetween(const std::string& sql, const std::vector<std::size_t>& markers) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (const std::size_t marker : markers) {
        pieces.push_back(sql.substr(from, marker - from));
        from = marker + 1;
    }
    pieces.push_back(sql.substr(from));
    return pieces;
}

// The values left after skipFirst must be as many as `declared` has fields and in the same order,
// because each is written over the field at its place in the builder.
std::unique_ptr<InputLayout> mergedLayout(Firebird::IMessageMetadata* declared,
                                          std::span<const MessagePart> parts) {
    Status status;
    auto layout = std::make_unique<InputLayout>();
    if (declared->getCount(&status) == 0) return layout;
    fb::Ref<Firebird::IMetadataBuilder> builder(declared->getBuilder(&status));
    // Runs on across the parts while i restarts in each: a part of 3 values followed by one of 2
    // with skipFirst fills fields 0, 1, 2 and 3.
    unsigned field = 0;
    for (const auto& part : parts) {
        if (!part.layout) continue;
        auto* own = part.layout->metadata.get();
        for (unsigned i = part.skipFirst ? 1 : 0; i < part.layout->offsets.size(); ++i, ++field) {
            builder->setType(&status, field, own->getType(&status, i));
            builder->setSubType(&status, field, own->getSubType(&status, i));
            builder->setLength(&status, field, own->getLength(&status, i));
            builder->setScale(&status, field, own->getScale(&status, i));
            builder->setCharSet(&status, field, own->getCharSet(&status, i));
        }
    }
    layout->metadata.reset(builder->getMetadata(&status));
    layout->length = layout->metadata->getMessageLength(&status);
    // `sizes` stays empty in a merged layout, as fillMerged takes the sizes from the parts. So a
    // merged layout cannot be given to boundValue.
    for (unsigned i = 0; i < field; ++i) {
        layout->offsets.push_back(layout->metadata->getOffset(&status, i));
        layout->nullOffsets.push_back(layout->metadata->getNullOffset(&status, i));
    }
    return layout;
}

// Must get parts of the same shape and order as those `merged` was made from, since field numbers
// are found again by counting. The values may differ from call to call.
void fillMerged(const InputLayout& merged, std::span<const MessagePart> parts,
                std::vector<unsigned char>& message) {
    // Clears what an earlier message left, including the gaps that alignment leaves between
    // fields.
    message.assign(merged.length, 0);
    unsigned field = 0;
    for (const auto& part : parts) {
        if (!part.layout) continue;
        const auto& own = *part.layout;
        for (std::size_t i = part.skipFirst ? 1 : 0; i < own.offsets.size(); ++i, ++field) {
            // The raw bytes can be copied because the merged field has the type and length of its
            // source. part.message must point at the start of that statement's message, not of a
            // larger buffer holding several.
            std::memcpy(message.data() + merged.offsets[field], part.message + own.offsets[i], own.sizes[i]);
            // The null flag lies apart from the value, so it needs its own copy; without it, a
            // null would arrive as a zero or an empty text.
            std::memcpy(message.data() + merged.nullOffsets[field], part.message + own.nullOffsets[i],
                        sizeof(short));
        }
    }
}

// The same merge for values picked one by one: i is the place in the new message and `field` the
// place in the source message. There must be one entry for each field of `declared`, in its order.
std::unique_ptr<InputLayout> mergedLayout(Firebird::IMessageMetadata* declared,
                                          std::span<const MessageField> fields) {
    Status status;
    auto layout = std::make_unique<InputLayout>();
    if (declared->getCount(&status) == 0) return layout;
    fb::Ref<Firebird::IMetadataBuilder> builder(declared->getBuilder(&status));
    for (unsigned i = 0; i < fields.size(); ++i) {
        auto* own = fields[i].layout->metadata.get();
        const unsigned field = fields[i].field;
        builder->setType(&status, i, own->getType(&status, field));
        builder->setSubType(&status, i, own->getSubType(&status, field));
        builder->setLength(&status, i, own->getLength(&status, field));
        builder->setScale(&status, i, own->getScale(&status, field));
        builder->setCharSet(&status, i, own->getCharSet(&status, field));
    }
    layout->metadata.reset(builder->getMetadata(&status));
    layout->length = layout->metadata->getMessageLength(&status);
    for (unsigned i = 0; i < fields.size(); ++i) {
        layout->offsets.push_back(layout->metadata->getOffset(&status, i));
        layout->nullOffsets.push_back(layout->metadata->getNullOffset(&status, i));
    }
    return layout;
}

// Takes the fields in the order given to mergedLayout; the source of each may be a different
// message, as only its layout decides where to read.
void fillMerged(const InputLayout& merged, std::span<const MessageField> fields,
                std::vector<unsigned char>& message) {
    message.assign(merged.length, 0);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& own = *fields[i].layout;
        const unsigned field = fields[i].field;
        std::memcpy(message.data() + merged.offsets[i], fields[i].message + own.offsets[field],
                    own.sizes[field]);
        std::memcpy(message.data() + merged.nullOffsets[i], fields[i].message + own.nullOffsets[field],
                    sizeof(short));
    }
}

// Converts and checks the texts, finds or builds the layout for this combination of types, then
// writes flags and values after `base`. The bytes before `base` are kept, so several messages can
// follow one another in one buffer.
const InputLayout* bindParameters(PreparedStatement& prepared, const std::vector<Param>& params,
                                  std::vector<unsigned char>& buffer, std::size_t base) {
    if (params.size() != prepared.inputCount) {
        throw DatabaseError("A instrução tem " + std::to_string(prepared.inputCount) +
                            " parâmetros e recebeu " + std::to_string(params.size()));
    }
    if (params.empty()) {
        buffer.resize(base);
        return nullptr;
    }
    // Texts travel in the connection's character set; a character it lacks stops here, before
    // anything is sent.
    thread_local std::vector<std::string> texts;
    // Kept between calls on the same thread to reuse their memory. The contents are good only
    // within one call.
    thread_local std::string signature;
    texts.resize(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (const auto* text = std::get_if<std::string>(&params[i])) {
            texts[i] = funcoes::ToWin1252(*text);
            checkLength(texts[i], prepared.inputMetadata.get(), static_cast<unsigned>(i));
        } else {
            texts[i].clear();
        }
    }
    signatureOf(params, texts, signature);
    // Rows of the same shape usually follow one another, so the last layout is tried before the
    // map. The pointer stays good because the map owns the layouts through unique_ptr and new
    // entries do not move them.
    const InputLayout* layout = prepared.lastLayout;
    if (!layout || layout->signature != signature) {
        auto found = prepared.layouts.find(signature);
        if (found == prepared.layouts.end())
            found =
                prepared.layouts.emplace(signature, buildLayout(prepared, params, texts, signature)).first;
        layout = prepared.lastLayout = found->second.get();
    }

    buffer.resize(base + layout->length);
    // resize clears only the bytes it adds, so a reused buffer still holds the previous row. The
    // zeros after a short text also matter to boundValue, which compares the whole field: "AB" in
    // a bucket of 32 must end in 30 zeros each time to equal itself.
    std::memset(buffer.data() + base, 0, layout->length);
    auto* util = fb::util();
    for (unsigned i = 0; i < params.size(); ++i) {
        const std::size_t offset = base + layout->offsets[i];
        // -1 marks a null and 0 a value. For a Null the visit below matches no branch, and the
        // value's bytes stay zero.
        const short nullFlag = std::holds_alternative<Null>(params[i]) ? -1 : 0;
        put(buffer, base + layout->nullOffsets[i], nullFlag);
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    const std::string& bytes = texts[i];
                    // Fits in 16 bits because checkLength has already refused anything above
                    // kMaxVarchar.
                    const auto length = static_cast<unsigned short>(bytes.size());
                    put(buffer, offset, length);
                    std::memcpy(buffer.data() + offset + sizeof length, bytes.data(), bytes.size());
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    put(buffer, offset, static_cast<ISC_INT64>(value));
                } else if constexpr (std::is_same_v<T, funcoes::Amount>) {
                    put(buffer, offset, static_cast<ISC_INT64>(value.tenThousandths()));
                } else if constexpr (std::is_same_v<T, funcoes::ExactDecimal>) {
                    put(buffer, offset, static_cast<ISC_INT64>(value.unscaled));
                } else if constexpr (std::is_same_v<T, Date>) {
                    put(buffer, offset, util->encodeDate(value.year, value.month, value.day));
                } else if constexpr (std::is_same_v<T, Timestamp>) {
                    ISC_TIMESTAMP stamp;
                    stamp.timestamp_date =
                        util->encodeDate(value.date.year, value.date.month, value.date.day);
                    // The last argument is the fraction of a second, so timestamps are sent in
                    // whole seconds.
                    stamp.timestamp_time = util->encodeTime(value.hour, value.minute, value.second, 0);
                    put(buffer, offset, stamp);
                }
            },
            params[i]);
    }
    return layout;
}

// Scans once from left to right, jumping over comments and quoted parts, so the positions come out
// ascending. In "a = '?' AND b = ?" only position 16 is returned.
std::vector<std::size_t> parameterMarkers(std::string_view sql) {
    std::vector<std::size_t> markers;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const auto end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (c == '\'' || c == '"') {
            // A doubled quote inside reads as two quoted parts: the same positions are skipped.
            const auto end = sql.find(c, i + 1);
            // Stops on the closing quote, which the loop's own increment then passes; stopping
            // earlier would read it as the opening of another quoted part.
            i = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '?') {
            markers.push_back(i);
        }
    }
    return markers;
}

namespace {

// bytesPerCharacter is the most a character can take, used to turn a length in bytes into the
// length in characters that a declaration wants.
struct CharacterSet {
    unsigned id;
    const char* name;
    unsigned bytesPerCharacter;
};

// The character sets a parameter of this system's columns can have.
constexpr CharacterSet kCharacterSets[] = {
    {0, "NONE", 1},       {1, "OCTETS", 1},   {2, "ASCII", 1},    {3, "UNICODE_FSS", 3}, {4, "UTF8", 4},
    {21, "ISO8859_1", 1}, {51, "WIN1250", 1}, {52, "WIN1251", 1}, {53, "WIN1252", 1},
};

}  // namespace

std::string declaredType(Firebird::IMessageMetadata* metadata, unsigned index) {
    Status status;
    const unsigned type = metadata->getType(&status, index) & ~1u;
    const unsigned length = metadata->getLength(&status, index);
    const int scale = metadata->getScale(&status, index);
    // The precisions passed below are the largest each integer type stores, so the declaration
    // keeps the same storage: a SQL_LONG with scale -2 becomes NUMERIC(9,2).
    auto numeric = [&](const char* whole, int precision) {
        if (scale == 0) return std::string(whole);
        return "NUMERIC(" + std::to_string(precision) + "," + std::to_string(-scale) + ")";
    };
    switch (type) {
        case SQL_TEXT:
        case SQL_VARYING: {
            const unsigned charSet = metadata->getCharSet(&status, index);
            for (const auto& known : kCharacterSets) {
                if (known.id != charSet) continue;
                // 80 bytes in UTF8 become VARCHAR(20). A length of zero is declared as 1, since
                // SQL has no VARCHAR(0).
                const unsigned characters = length / known.bytesPerCharacter;
                return std::string(type == SQL_TEXT ? "CHAR(" : "VARCHAR(") +
                       std::to_string(characters > 0 ? characters : 1) + ") CHARACTER SET " + known.name;
            }
            // A character set outside the table gives no declaration, which makes declaredTypes
            // return false.
            return {};
        }
        case SQL_SHORT:
            return numeric("SMALLINT", 4);
        case SQL_LONG:
            return numeric("INTEGER", 9);
        case SQL_INT64:
            return numeric("BIGINT", 18);
        case SQL_FLOAT:
            return "FLOAT";
        case SQL_DOUBLE:
            return "DOUBLE PRECISION";
        case SQL_TYPE_DATE:
            return "DATE";
        case SQL_TYPE_TIME:
            return "TIME";
        case SQL_TIMESTAMP:
            return "TIMESTAMP";
        case SQL_BOOLEAN:
            return "BOOLEAN";
        case SQL_BLOB: {
            // A text blob takes the text the statement bound; the server makes the blob, as it does
            // for the statement on its own. Other blobs run on their own.
            if (metadata->getSubType(&status, index) != isc_blob_text) return {};
            // The blob's declaration takes a character set but no length, so only the name is
            // looked up.
            const unsigned charSet = metadata->getCharSet(&status, index);
            for (const auto& known : kCharacterSets)
                if (known.id == charSet) return std::string("BLOB SUB_TYPE TEXT CHARACTER SET ") + known.name;
            return {};
        }
        default:
            return {};  // the rest run on their own
    }
}

}  // namespace banco::detail
