#include "banco/Attachment.h"

#include <filesystem>

#include "banco/DatabaseError.h"
#include "banco/MensagensDoBanco.h"
#include "banco/Prepared.h"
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

}  // namespace

Attachment::~Attachment() { disconnect(); }

void Attachment::connect() {
    if (connected()) return;
    Status status;
    Ref<Firebird::IXpbBuilder> dpb(
        fb::util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
    dpb->insertInt(&status, isc_dpb_sql_dialect, settings_.dialect);
    dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
    if (!settings_.role.empty()) dpb->insertString(&status, isc_dpb_sql_role_name, settings_.role.c_str());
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
