#include "banco/Attachment.h"

#include <filesystem>

#include "banco/DatabaseError.h"
#include "banco/MensagensDoBanco.h"
#include "banco/ProcessName.h"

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

}  // namespace

Attachment::~Attachment() { disconnect(); }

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
        if (transactionLost) transactionLost();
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
}

Firebird::IAttachment* Attachment::get() {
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

void Attachment::commit() {
    if (!transaction_) throw DatabaseError("Nenhuma transação ativa para confirmar");
    forgetResultsOf(*this, transaction_.get());
    try {
        transaction_.commit();
    } catch (...) {
        checkConnectionLost(std::current_exception());
        throw;
    }
    ++commitCount;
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
    try {
        attachment_->execute(&status, transaction_.get(), 0, sql.c_str(), 3, nullptr, nullptr, nullptr,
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

void Attachment::runWaitingForLocks(const std::function<void()>& statement) {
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
            // The engine reports a turn of waiting that ran out as a conflict with the transaction
            // that holds the record, as it reports a real conflict, which comes at once: only a
            // conflict that came after a whole turn is a wait to go on with. A failed statement
            // leaves nothing behind in its transaction.
            const bool conflict = error.hasCode(isc_update_conflict) || error.hasCode(isc_deadlock) ||
                                  error.hasCode(isc_lock_timeout) || error.hasCode(isc_lock_conflict);
            if (!conflict || Clock::now() - attempt < kLockWaitTurn * 4 / 5) throw;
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
        // Whatever was not committed is undone by the server; the attachment cannot be used again.
        disconnect();
        throw ConnectionLost(
            "A conexão com o banco de dados (" + settings_.describeDatabase() +
                ") foi perdida: " + failure.what() +
                "\nO que não tinha sido confirmado não foi gravado; a próxima instrução conecta de novo.",
            failure.iscCodes(), failure.sqlState());
    } catch (...) {
    }
}

}  // namespace banco::detail
