// Binding typed parameter values to a prepared statement's input message.

#include <cstring>
#include <string>

#include "banco/DatabaseError.h"
#include "banco/Internal.h"
#include "funcoes/Utf8.h"

namespace banco::detail {

using fb::Status;

namespace {

constexpr unsigned kUtf8 = 4;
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

std::string signatureOf(const std::vector<Param>& params) {
    std::string signature;
    for (const auto& param : params) {
        signature.push_back(static_cast<char>('a' + param.index()));
        if (const auto* text = std::get_if<std::string>(&param)) {
            signature += std::to_string(textBucket(text->size()));
        } else if (const auto* exact = std::get_if<funcoes::ExactDecimal>(&param)) {
            signature += std::to_string(exact->decimals);
        }
        signature.push_back(',');
    }
    return signature;
}

void rebuildLayout(PreparedStatement& prepared, const std::vector<Param>& params,
                   const std::string& signature) {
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
        } else if (const auto* text = std::get_if<std::string>(&param)) {
            declare(SQL_VARYING, textBucket(text->size()), 0);
            builder->setCharSet(&status, i, kUtf8);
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
                                           std::vector<unsigned char>& buffer, Firebird::IAttachment*,
                                           Firebird::ITransaction*) {
    if (params.size() != prepared.inputCount) {
        throw DatabaseError("A instrução tem " + std::to_string(prepared.inputCount) +
                            " parâmetros e recebeu " + std::to_string(params.size()));
    }
    if (params.empty()) {
        buffer.clear();
        return nullptr;
    }
    const std::string signature = signatureOf(params);
    if (signature != prepared.input.signature) rebuildLayout(prepared, params, signature);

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
                    const auto length = static_cast<unsigned short>(value.size());
                    put(buffer, offset, length);
                    std::memcpy(buffer.data() + offset + sizeof length, value.data(), value.size());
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

namespace {

// The characters of code page 1252 outside Latin-1 (its 0x80-0x9F row).
bool inWin1252(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return true;
    static constexpr char32_t kExtra[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
                                          0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                                          0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    for (char32_t extra : kExtra)
        if (code == extra) return true;
    return false;
}

constexpr long kTransliterationFailed = 335544565;

}  // namespace

void rethrowNamingValue(const std::exception_ptr& error, const std::vector<Param>& params) {
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError& failure) {
        if (!failure.hasCode(kTransliterationFailed)) throw;
        for (const auto& param : params) {
            const auto* text = std::get_if<std::string>(&param);
            if (!text) continue;
            for (std::size_t i = 0; i < text->size();) {
                const std::size_t start = i;
                const auto [code, size] = utf8::decodeAt(*text, i);
                i += size;
                if (inWin1252(code)) continue;
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
                throw DatabaseError(std::string(failure.what()) + "\nO valor \"" + *text +
                                        "\" tem o caractere \"" + text->substr(start, i - start) + "\" (" +
                                        hex +
                                        "), que o conjunto de caracteres WIN1252 do banco não representa",
                                    failure.iscCodes(), failure.sqlState());
            }
        }
        throw;
    }
}

}  // namespace banco::detail
