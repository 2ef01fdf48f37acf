#include "banco/Attachment.h"

#include <filesystem>
#include <optional>
#include <thread>

#include "banco/DatabaseError.h"
#include "banco/MensagensDoBanco.h"
#include "banco/Prepared.h"
#include "banco/ProcessName.h"
#include "funcoes/UnitFuncoes.h"

namespace banco::detail {

using fb::Ref;
using fb::Status;

namespace {

std::string attachName(const ConnectionSettings& settings) {
    if (settings.isRemote()) return settings.database;
    return std::filesystem::absolute(settings.database).string();
}

bool connectionLost(const DatabaseError& error) {
    for (const long code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
                            isc_lost_db_connection, isc_att_shutdown, isc_shutdown}) {
        if (error.hasCode(code)) return true;
    }
    return false;
}

// The number an info request answers with (isc_info_tra_id, isc_info_attachment_id): item, length
// (two bytes, low first), value (low byte first).
std::int64_t numberOfInfo(const unsigned char* answer, std::size_t size, unsigned char item) {
    if (size < 3 || answer[0] != item)
        throw DatabaseError("resposta inesperada do servidor a um pedido de informação");
    const std::size_t length = answer[1] | (answer[2] << 8);
    if (length > 8 || 3 + length > size)
        throw DatabaseError("resposta inesperada do servidor a um pedido de informação");
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) value |= std::uint64_t{answer[3 + i]} << (8 * i);
    return static_cast<std::int64_t>(value);
}

// The first column of the first row of `sql` with `number` for its one parameter (none: no row).
std::optional<std::int64_t> firstValue(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                                       const std::string& sql, std::int64_t number) {
    Status status;
    auto prepared = StatementCache::prepareUncached(attachment, transaction, sql);
    std::vector<unsigned char> input;
    const auto* layout = bindParameters(*prepared, {number}, input);
    Ref<Firebird::IResultSet> cursor(
        prepared->statement->openCursor(&status, transaction, layout ? layout->metadata.get() : nullptr,
                                        layout ? input.data() : nullptr, prepared->outputMetadata.get(), 0));
    std::vector<unsigned char> row(prepared->outputLength);
    std::optional<std::int64_t> value;
    if (cursor->fetchNext(&status, row.data()) == Firebird::IStatus::RESULT_OK) {
        const RowReader reader{row, attachment, transaction, funcoes::brasil()};
        value = columnIsNull(reader, prepared->columns.front())
                    ? 0
                    : columnInteger(reader, prepared->columns.front());
    }
    cursor->close(&status);
    cursor.release();
    return value;
}

void executeWith(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                 const std::string& sql, std::int64_t number) {
    Status status;
    auto prepared = StatementCache::prepareUncached(attachment, transaction, sql);
    std::vector<unsigned char> input;
    const auto* layout = bindParameters(*prepared, {number}, input);
    prepared->statement->execute(&status, transaction, layout ? layout->metadata.get() : nullptr,
                                 layout ? input.data() : nullptr, nullptr, nullptr);
}

// What a prepared transaction is told with, kept by the server beside it until its commit.
constexpr char kPrepareMessage[] = "conversor";

}  // namespace

Attachment::~Attachment() { disconnect(); }

void Attachment::hold() {
    held_ = true;
    loss_ = nullptr;
}

void Attachment::release() {
    held_ = false;
    loss_ = nullptr;
}

void Attachment::connect() {
    if (connected()) return;
    Status status;
    Ref<Firebird::IXpbBuilder> dpb(
        fb::util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertInt(&status, isc_dpb_sql_dialect, settings_.dialect);
    dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
    dpb->insertString(&status, isc_dpb_process_name, kProcessName);  // another run finds this one by it
    if (!settings_.role.empty()) dpb->insertString(&status, isc_dpb_sql_role_name, settings_.role.c_str());
    // The embedded engine's page cache, from its configuration for this database (a server keeps
    // the cache its own configuration gives; isc_dpb_num_buffers is not heeded by the engine).
    if (!settings_.isRemote() && settings_.pageCache > 0)
        dpb->insertString(&status, isc_dpb_config,
                          ("DefaultDbCachePages = " + std::to_string(settings_.pageCache)).c_str());
    std::string user = settings_.effectiveUser();
    // The embedded engine accepts any name; it needs one when the process is not root.
    if (user.empty() && !settings_.isRemote()) user = "SYSDBA";
    if (!user.empty()) dpb->insertString(&status, isc_dpb_user_name, user.c_str());
    if (settings_.isRemote()) {
        if (auto password = settings_.password())
            dpb->insertString(&status, isc_dpb_password, password->c_str());
        // A server that does not answer fails the connection within this time, not the system's.
        dpb->insertInt(&status, isc_dpb_connect_timeout, static_cast<int>(settings_.connectTimeout.count()));
    }

    const std::string name = attachName(settings_);
    const auto start = std::chrono::steady_clock::now();
    try {
        attachment_.reset(fb::provider()->attachDatabase(&status, name.c_str(), dpb->getBufferLength(&status),
                                                         dpb->getBuffer(&status)));
    } catch (const DatabaseError& error) {
        // The driver's text names neither the database nor (for a file) where it was looked for.
        std::string message = "Não foi possível conectar ao banco de dados (" + settings_.describeDatabase() +
                              "): " + mensagemDoBanco(error);
        if (settings_.isRemote() && std::chrono::steady_clock::now() - start >= settings_.connectTimeout)
            message += "\nO servidor não respondeu em " + std::to_string(settings_.connectTimeout.count()) +
                       " s (connect_timeout nas configurações).";
        throw DatabaseError(message, error.iscCodes(), error.sqlState());
    }
}

void Attachment::disconnect() {
    if (!attachment_) return;
    if (transaction_) {
        // Whatever it held is undone by the server; whoever counted on it hears of it.
        transaction_.rollbackQuietly();
        if (transactionLost_) transactionLost_();
    }
    forgetResultsOf(*this, nullptr);
    // Statements go before the attachment; errors here have no one to go to.
    cache_.clear();
    try {
        Status status;
        attachment_->detach(&status);
        attachment_.release();
    } catch (...) {
        attachment_.reset();
    }
    attachmentNumber_ = 0;
}

Firebird::IAttachment* Attachment::get() {
    // A run that lost its connection is not connected again behind its back.
    if (loss_) std::rethrow_exception(loss_);
    connect();
    return attachment_.get();
}

std::string Attachment::transactionParameters(int isolation) const {
    return fb::transactionParameters(isolation, settings_.waitOnLocks,
                                     static_cast<int>(kLockWaitTurn.count()));
}

void Attachment::startTransaction(int isolation) {
    if (inTransaction()) throw DatabaseError("A transação já está ativa");
    auto* attachment = get();
    try {
        transaction_ = fb::Transaction::start(attachment, transactionParameters(isolation));
    } catch (...) {
        checkConnectionLost(std::current_exception());
        throw;
    }
}

fb::Transaction Attachment::startOwnTransaction() {
    auto* attachment = get();
    try {
        return fb::Transaction::start(attachment, transactionParameters(0));
    } catch (...) {
        checkConnectionLost(std::current_exception());
        throw;
    }
}

// In two phases: once prepared, the transaction outlives a connection lost before the commit's
// answer (in limbo, until it is committed or rolled back), so that what the commit did can be found
// out instead of guessed.
void Attachment::commit() {
    if (!transaction_) throw DatabaseError("Nenhuma transação ativa para confirmar");
    forgetResultsOf(*this, transaction_.get());
    std::int64_t transaction = 0, attachment = 0;
    bool prepared = false;
    try {
        transaction = transactionNumber();
        attachment = attachmentNumber();
        Status status;
        transaction_.get()->prepare(&status, sizeof kPrepareMessage - 1,
                                    reinterpret_cast<const unsigned char*>(kPrepareMessage));
        prepared = true;
        transaction_.commit();
    } catch (...) {
        try {
            checkConnectionLost(std::current_exception());
        } catch (ConnectionLost& lost) {
            // Nothing was asked of the server before the numbers were known: nothing was committed.
            const auto fate = transaction == 0 ? ConnectionLost::Commit::Undone
                                               : findOutCommit(transaction, attachment, prepared);
            lost.setCommit(fate);
            throw;
        }
        throw;
    }
    ++commitCount_;
}

std::int64_t Attachment::transactionNumber() {
    Status status;
    const unsigned char item = isc_info_tra_id;
    unsigned char answer[16] = {};
    transaction_.get()->getInfo(&status, 1, &item, sizeof answer, answer);
    return numberOfInfo(answer, sizeof answer, item);
}

std::int64_t Attachment::attachmentNumber() {
    if (attachmentNumber_ != 0) return attachmentNumber_;
    Status status;
    const unsigned char item = isc_info_attachment_id;
    unsigned char answer[16] = {};
    attachment_->getInfo(&status, 1, &item, sizeof answer, answer);
    attachmentNumber_ = numberOfInfo(answer, sizeof answer, item);
    return attachmentNumber_;
}

// On a connection of its own: first the lost attachment must be gone (it is ended when the server
// still keeps it), so that no commit of it can still arrive; then the prepared transaction is
// either gone from RDB$TRANSACTIONS (committed) or there in limbo, and then rolled back here. A
// transaction never prepared was rolled back by the server with its attachment.
ConnectionLost::Commit Attachment::findOutCommit(std::int64_t transaction, std::int64_t attachment,
                                                 bool prepared) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kAttempts = 3;
    constexpr auto kWaitForTheOldAttachment = std::chrono::seconds(10);
    const auto pause = std::chrono::milliseconds(500);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(pause);
        try {
            connect();
            struct Disconnects {
                Attachment& self;
                ~Disconnects() { self.disconnect(); }
            } disconnects{*this};
            const auto inOwnTransaction = [&](const auto& what) {
                auto own = fb::Transaction::start(attachment_.get(), transactionParameters(0));
                auto result = what(own.get());
                own.commit();
                return result;
            };
            const auto start = Clock::now();
            bool ended = false;
            for (;;) {
                const bool there = inOwnTransaction([&](Firebird::ITransaction* own) {
                    return firstValue(
                               attachment_.get(), own,
                               "select MON$ATTACHMENT_ID from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?",
                               attachment)
                        .has_value();
                });
                if (!there) break;
                if (Clock::now() - start >= kWaitForTheOldAttachment) return ConnectionLost::Commit::Unknown;
                if (!ended) {
                    inOwnTransaction([&](Firebird::ITransaction* own) {
                        executeWith(attachment_.get(), own,
                                    "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?", attachment);
                        return true;
                    });
                    ended = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            const auto state = inOwnTransaction([&](Firebird::ITransaction* own) {
                return firstValue(
                    attachment_.get(), own,
                    "select RDB$TRANSACTION_STATE from RDB$TRANSACTIONS where RDB$TRANSACTION_ID = ?",
                    transaction);
            });
            if (!state) return prepared ? ConnectionLost::Commit::Done : ConnectionLost::Commit::Undone;
            if (*state == 2) return ConnectionLost::Commit::Done;
            if (*state == 3) return ConnectionLost::Commit::Undone;
            // In limbo: the commit never arrived. It is rolled back, as the rest of the lost work.
            unsigned char number[8];
            for (int i = 0; i < 8; ++i)
                number[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(transaction) >> (8 * i));
            Status status;
            Ref<Firebird::ITransaction> limbo(
                attachment_->reconnectTransaction(&status, sizeof number, number));
            limbo->rollback(&status);
            limbo.release();
            return ConnectionLost::Commit::Undone;
        } catch (...) {
            // Not reachable yet: tried again, a few times.
        }
    }
    return ConnectionLost::Commit::Unknown;
}

void Attachment::rollback() {
    if (!transaction_) return;
    forgetResultsOf(*this, transaction_.get());
    try {
        transaction_.rollback();
    } catch (...) {
        checkConnectionLost(std::current_exception());
        throw;
    }
}

void Attachment::run(const std::string& sql) {
    Status status;
    auto* attachment = get();
    try {
        attachment->execute(&status, transaction_.get(), 0, sql.c_str(), 3, nullptr, nullptr, nullptr,
                            nullptr);
    } catch (...) {
        checkConnectionLost(std::current_exception());
        throw;
    }
}

PreparedStatement& Attachment::prepare(const std::string& sql) {
    // A text prepared before costs no request, with or without a transaction.
    if (auto* prepared = cache_.find(sql)) return *prepared;
    auto* attachment = get();
    if (transaction_) return cache_.prepare(attachment, transaction_.get(), sql);
    auto own = startOwnTransaction();
    auto& prepared = cache_.prepare(attachment, own.get(), sql);
    own.commit();
    return prepared;
}

namespace {

// What became of the other transaction that holds (or held) a record a statement met.
enum class Holder { Active, Ended, Unknown };

// Read in a read-only transaction of its own: the monitoring tables show, in a transaction, what was
// there when it first read them. A user other than the database's owner and SYSDBA sees only the
// transactions of its own user name: a holder it does not see may still be running.
Holder holderOf(Firebird::IAttachment* attachment, std::int64_t number) {
    if (number <= 0 || !attachment) return Holder::Unknown;
    try {
        Status status;
        const std::string readOnly{static_cast<char>(isc_tpb_version3), static_cast<char>(isc_tpb_read),
                                   static_cast<char>(isc_tpb_read_committed),
                                   static_cast<char>(isc_tpb_rec_version), static_cast<char>(isc_tpb_nowait)};
        auto own = fb::Transaction::start(attachment, readOnly);
        auto select = StatementCache::prepareUncached(
            attachment, own.get(),
            "select (select count(*) from MON$TRANSACTIONS where MON$TRANSACTION_ID = ?) * 2 + "
            "(select count(*) from MON$DATABASE where MON$OWNER = CURRENT_USER or CURRENT_USER = 'SYSDBA' "
            "or CURRENT_ROLE = 'RDB$ADMIN') SEEN from RDB$DATABASE");
        std::vector<unsigned char> input;
        const auto* layout = bindParameters(*select, {Param{std::int64_t{number}}}, input);
        std::vector<unsigned char> row(select->outputLength, 0);
        select->statement->execute(&status, own.get(), layout->metadata.get(), input.data(),
                                   select->outputMetadata.get(), row.data());
        const RowReader reader{row, attachment, own.get(), funcoes::brasil()};
        const std::int64_t seen = columnInteger(reader, select->columns.front());
        select.reset();
        own.commit();
        if (seen >= 2) return Holder::Active;
        return seen == 1 ? Holder::Ended : Holder::Unknown;
    } catch (const DatabaseError&) {
        return Holder::Unknown;
    }
}

}  // namespace

void Attachment::runWaitingForLocks(const std::function<void()>& statement, std::string_view tables,
                                    bool oneTurn) {
    using std::chrono::duration_cast;
    using std::chrono::seconds;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (;;) {
        const auto attempt = Clock::now();
        try {
            statement();
            return;
        } catch (const DatabaseError& error) {
            // The engine reports a turn of waiting that ran out with the same codes as a conflict
            // with a change the holder committed while the statement waited (a holder that rolls
            // back lets the statement go on, with no error). Which one it was is told by the holder:
            // still running, the statement waits another turn; ended, it committed, and writing now
            // would undo its change. A failed statement leaves nothing behind in its transaction.
            const bool conflict = error.hasCode(isc_update_conflict) || error.hasCode(isc_deadlock) ||
                                  error.hasCode(isc_lock_timeout) || error.hasCode(isc_lock_conflict);
            if (!conflict) throw;
            Holder holder = holderOf(attachment_.get(), error.concurrentTransaction());
            // A holder this user cannot see: only a conflict that came after most of a turn is taken
            // for one that ran out.
            if (holder == Holder::Unknown)
                holder = Clock::now() - attempt >= std::chrono::milliseconds(kLockWaitTurn) / 2
                             ? Holder::Active
                             : Holder::Ended;
            if (holder == Holder::Ended) {
                const std::string where =
                    tables.empty() ? std::string("um registro") : "um registro de " + std::string(tables);
                UpdateConflict conflicted(where +
                                              " foi alterado por outra conexão, que confirmou a alteração "
                                              "enquanto esta instrução esperava por ele; a instrução não foi "
                                              "executada, para não desfazer a alteração da outra conexão",
                                          error.iscCodes(), error.sqlState());
                conflicted.setConcurrentTransaction(error.concurrentTransaction());
                throw conflicted;
            }
            if (oneTurn) throw LockMet(error.what(), error.iscCodes(), error.sqlState());
            const seconds waited = duration_cast<seconds>(Clock::now() - start);
            if (settings_.lockTimeout && waited >= *settings_.lockTimeout)
                throw LockWaitEnded("um registro está bloqueado por outra conexão há mais de " +
                                        std::to_string(settings_.lockTimeout->count()) +
                                        " s (lock_timeout); a instrução não foi executada",
                                    error.iscCodes(), error.sqlState());
            if (const int pedido = pedidoDeParada ? pedidoDeParada() : 0; pedido != 0)
                throw LockWaitInterrupted(pedido,
                                          "interrompida enquanto esperava por um registro bloqueado "
                                          "por outra conexão");
            if (waited >= kLockWaitNotice && lockWaitObserver) lockWaitObserver(waited);
        }
    }
}

void Attachment::checkConnectionLost(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DatabaseError& failure) {
        if (!connectionLost(failure)) return;
        std::string message = "A conexão com o banco de dados (" + settings_.describeDatabase() +
                              ") foi perdida: " + failure.what() +
                              "\nO que não tinha sido confirmado não foi gravado";
        message += held_ ? "; a execução para aqui, sem conectar de novo."
                         : "; a próxima instrução conecta de novo.";
        const auto lost =
            std::make_exception_ptr(ConnectionLost(message, failure.iscCodes(), failure.sqlState()));
        // Whatever was not committed is undone by the server; the attachment cannot be used again.
        if (held_) loss_ = lost;
        disconnect();
        std::rethrow_exception(lost);
    } catch (...) {
    }
}

}  // namespace banco::detail
