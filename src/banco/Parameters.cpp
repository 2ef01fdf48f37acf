// Binding typed parameter values to a prepared statement's input message.

#include <cstring>
#include <string>

#include "banco/DatabaseError.h"
#include "banco/Internal.h"
#include "funcoes/Conversion.h"

namespace banco::detail {

using fb::Status;

namespace {

constexpr unsigned kWin1252 = 53;
constexpr unsigned kMaxVarchar = 32765;

// Text parameters are declared in a few sizes so that rows of different text lengths share one
// input message instead of rebuilding it for every row.
unsigned textBucket(std::size_t bytes) {
    unsigned bucket = 32;
    while (bucket < bytes && bucket < kMaxVarchar)
        bucket = bucket * 2 > kMaxVarchar ? kMaxVarchar : bucket * 2;
    return bytes > bucket ? static_cast<unsigned>(bytes) : bucket;
}

template <class T>
void put(std::vector<unsigned char>& buffer, unsigned offset, const T& value) {
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

std::string signatureOf(const std::vector<Param>& params, const std::vector<std::string>& texts) {
    std::string signature;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& param = params[i];
        signature.push_back(static_cast<char>('a' + param.index()));
        if (std::holds_alternative<std::string>(param)) {
            signature += std::to_string(textBucket(texts[i].size()));
        } else if (const auto* exact = std::get_if<funcoes::ExactDecimal>(&param)) {
            signature += std::to_string(exact->decimals);
        }
        signature.push_back(',');
    }
    return signature;
}

void rebuildLayout(PreparedStatement& prepared, const std::vector<Param>& params,
                   const std::vector<std::string>& texts, const std::string& signature) {
    Status status;
    auto* original = prepared.inputMetadata.get();
    fb::Ref<Firebird::IMetadataBuilder> builder(original->getBuilder(&status));
    for (unsigned i = 0; i < params.size(); ++i) {
        const auto& param = params[i];
        auto declare = [&](unsigned type, unsigned length, int scale) {
            builder->setType(&status, i, type | 1);
            builder->setSubType(&status, i, 0);
            builder->setLength(&status, i, length);
            builder->setScale(&status, i, scale);
        };
        if (std::holds_alternative<Null>(param)) {
            // NULL keeps the type the server expects.
            builder->setType(&status, i, original->getType(&status, i) | 1);
        } else if (std::holds_alternative<std::string>(param)) {
            declare(SQL_VARYING, textBucket(texts[i].size()), 0);
            builder->setCharSet(&status, i, kWin1252);
        } else if (std::holds_alternative<std::int64_t>(param)) {
            declare(SQL_INT64, 8, 0);
        } else if (std::holds_alternative<funcoes::Amount>(param)) {
            declare(SQL_INT64, 8, -4);
        } else if (const auto* exact = std::get_if<funcoes::ExactDecimal>(&param)) {
            declare(SQL_INT64, 8, -exact->decimals);
        } else if (std::holds_alternative<Date>(param)) {
            declare(SQL_TYPE_DATE, sizeof(ISC_DATE), 0);
        } else if (std::holds_alternative<Timestamp>(param)) {
            declare(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP), 0);
        }
    }
    InputLayout layout;
    layout.signature = signature;
    layout.metadata.reset(builder->getMetadata(&status));
    layout.length = layout.metadata->getMessageLength(&status);
    for (unsigned i = 0; i < params.size(); ++i) {
        layout.offsets.push_back(layout.metadata->getOffset(&status, i));
        layout.nullOffsets.push_back(layout.metadata->getNullOffset(&status, i));
    }
    prepared.input = std::move(layout);
}

}  // namespace

Firebird::IMessageMetadata* bindParameters(PreparedStatement& prepared, const std::vector<Param>& params,
                                           std::vector<unsigned char>& buffer) {
    if (params.size() != prepared.inputCount) {
        throw DatabaseError("A instrução tem " + std::to_string(prepared.inputCount) +
                            " parâmetros e recebeu " + std::to_string(params.size()));
    }
    if (params.empty()) {
        buffer.clear();
        return nullptr;
    }
    // Texts travel in the connection's character set; a character it lacks stops here, before
    // anything is sent.
    std::vector<std::string> texts(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        if (const auto* text = std::get_if<std::string>(&params[i])) texts[i] = funcoes::ToWin1252(*text);
    const std::string signature = signatureOf(params, texts);
    if (signature != prepared.input.signature) rebuildLayout(prepared, params, texts, signature);

    const auto& layout = prepared.input;
    buffer.assign(layout.length, 0);
    auto* util = fb::util();
    for (unsigned i = 0; i < params.size(); ++i) {
        const unsigned offset = layout.offsets[i];
        const short nullFlag = std::holds_alternative<Null>(params[i]) ? -1 : 0;
        put(buffer, layout.nullOffsets[i], nullFlag);
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    const std::string& bytes = texts[i];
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
                    stamp.timestamp_time = util->encodeTime(value.hour, value.minute, value.second, 0);
                    put(buffer, offset, stamp);
                }
            },
            params[i]);
    }
    return layout.metadata.get();
}

}  // namespace banco::detail
