#include "banco/FbApi.h"

#include <cstdlib>

#include "funcoes/Conversion.h"
#include "funcoes/Utf8.h"

#include <vector>

#include "banco/DatabaseError.h"
#include "banco/Transacao.h"

namespace banco::fb {

Firebird::IMaster* master() {
    static Firebird::IMaster* const instance = Firebird::fb_get_master_interface();
    return instance;
}

Firebird::IUtil* util() { return master()->getUtilInterface(); }

Firebird::IProvider* provider() {
    // One dispatcher for the life of the process; it serves both embedded files and servers.
    static Firebird::IProvider* const instance = master()->getDispatcher();
    return instance;
}

namespace {

// Whether every byte belongs to a well-formed UTF-8 sequence (plain ASCII included).
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Character character = utf8::decodeAt(text, i);
        if (character.codePoint >= 0xDC80 && character.codePoint <= 0xDCFF) return false;
        i += character.size;
    }
    return true;
}

}  // namespace

void throwStatus(Firebird::IStatus* status) {
    std::vector<char> buffer(2048);
    util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), status);
    // Values quoted in the message travel in the connection's character set; but a file's path and
    // the system's own error text (in the user's language) come in UTF-8 already, and are kept.
    const std::string_view raw(buffer.data());
    std::string message = isUtf8(raw) ? std::string(raw) : funcoes::FromWin1252(raw);
    // formatStatus separates the lines of a status with newlines; keep them but drop the last.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();

    std::vector<long> codes;
    std::string sqlState;
    std::int64_t concurrent = 0;
    const intptr_t* errors = status->getErrors();
    for (const intptr_t* item = errors; item && *item != isc_arg_end;) {
        const intptr_t kind = item[0];
        if (kind == isc_arg_gds) codes.push_back(static_cast<long>(item[1]));
        // "concurrent transaction number is N": N follows, as a number or (64 bits) as a text.
        if (!codes.empty() && codes.back() == isc_concurrent_transaction && concurrent == 0) {
            if (kind == isc_arg_number) concurrent = static_cast<std::int64_t>(item[1]);
            if (kind == isc_arg_string || kind == isc_arg_interpreted)
                concurrent = std::strtoll(reinterpret_cast<const char*>(item[1]), nullptr, 10);
            if (kind == isc_arg_cstring) {
                const std::string digits(reinterpret_cast<const char*>(item[2]),
                                         static_cast<std::size_t>(item[1]));
                concurrent = std::strtoll(digits.c_str(), nullptr, 10);
            }
        }
        if (kind == isc_arg_sql_state) sqlState = reinterpret_cast<const char*>(item[1]);
        // isc_arg_cstring carries a length and a pointer; every other argument one value.
        item += (kind == isc_arg_cstring) ? 3 : 2;
    }
    if (sqlState.empty()) {
        // The client derives the SQLSTATE from the error codes when the status carries none.
        char state[6] = {};
        fb_sqlstate(state, errors);
        sqlState = state;
    }
    DatabaseError error(message, std::move(codes), sqlState);
    error.setConcurrentTransaction(concurrent);
    throw error;
}

Transaction Transaction::start(Firebird::IAttachment* attachment, const std::string& parameters) {
    Status status;
    Transaction transaction;
    transaction.handle_.reset(
        attachment->startTransaction(&status, static_cast<unsigned>(parameters.size()),
                                     reinterpret_cast<const unsigned char*>(parameters.data())));
    return transaction;
}

void Transaction::commit() {
    if (!handle_) return;
    Status status;
    handle_->commit(&status);
    handle_.release();  // a commit releases the interface
}

void Transaction::rollback() {
    if (!handle_) return;
    Status status;
    try {
        handle_->rollback(&status);
        handle_.release();  // a rollback releases the interface
    } catch (...) {
        handle_.reset();
        throw;
    }
}

void Transaction::rollbackQuietly() noexcept {
    try {
        rollback();
    } catch (...) {
    }
}

std::string transactionParameters(int isolation, bool waitOnLocks, int lockTimeoutSeconds) {
    std::string tpb;
    tpb.push_back(isc_tpb_version3);
    tpb.push_back(isc_tpb_write);
    if (isolation == static_cast<int>(Isolamento::RepeatableRead)) {
        tpb.push_back(isc_tpb_concurrency);
    } else {
        // Read committed; the engine has no dirty read, so that level reads committed too.
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(isc_tpb_rec_version);
    }
    tpb.push_back(waitOnLocks ? isc_tpb_wait : isc_tpb_nowait);
    if (waitOnLocks && lockTimeoutSeconds > 0) {
        // A clumplet: the item, the length of its value, the value (little-endian).
        tpb.push_back(isc_tpb_lock_timeout);
        tpb.push_back(4);
        for (int shift = 0; shift < 32; shift += 8)
            tpb.push_back(static_cast<char>((lockTimeoutSeconds >> shift) & 0xFF));
    }
    return tpb;
}

}  // namespace banco::fb
