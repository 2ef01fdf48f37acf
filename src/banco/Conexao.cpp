#include "banco/Conexao.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "banco/DatabaseError.h"
#include "banco/Internal.h"
#include "banco/MensagensDoBanco.h"
#include "banco/Query.h"
#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"
#include "platform/Interrupt.h"

namespace banco {

extern const std::string_view kSchemaSql;

using fb::Ref;
using fb::Status;

namespace detail {

ConnectionState::~ConnectionState() {
    // Statements and transactions go before the attachment; errors here have no one to go to.
    cache.clear();
    if (transaction) {
        try {
            Status status;
            transaction->rollback(&status);
            transaction.release();
        } catch (...) {
        }
    }
    if (attachment) {
        try {
            Status status;
            attachment->detach(&status);
            attachment.release();
        } catch (...) {
        }
    }
}

std::unique_ptr<PreparedStatement> prepareUncached(ConnectionState& state,
                                                   Firebird::ITransaction* transaction,
                                                   const std::string& sql) {
    Status status;
    auto prepared = std::make_unique<PreparedStatement>();
    prepared->text = sql;
    // The text travels in the connection's character set, like the values bound to it.
    const std::string text = funcoes::ToWin1252(sql);
    prepared->statement.reset(state.attachment->prepare(&status, transaction, 0, text.c_str(), 3,
                                                        Firebird::IStatement::PREPARE_PREFETCH_METADATA));
    prepared->type = prepared->statement->getType(&status);
    prepared->inputMetadata.reset(prepared->statement->getInputMetadata(&status));
    prepared->outputMetadata.reset(prepared->statement->getOutputMetadata(&status));
    prepared->inputCount = prepared->inputMetadata->getCount(&status);

    auto* output = prepared->outputMetadata.get();
    const unsigned count = output->getCount(&status);
    prepared->outputLength = output->getMessageLength(&status);
    for (unsigned i = 0; i < count; ++i) {
        Column column;
        column.name = funcoes::UpperCaseAscii(output->getAlias(&status, i));
        column.type = output->getType(&status, i) & ~1u;
        column.subType = output->getSubType(&status, i);
        column.length = output->getLength(&status, i);
        column.scale = output->getScale(&status, i);
        column.charSet = output->getCharSet(&status, i);
        column.offset = output->getOffset(&status, i);
        column.nullOffset = output->getNullOffset(&status, i);
        prepared->columns.push_back(std::move(column));
    }

    // An insert, update or delete that returns nothing can wait for a batch: inside a block its
    // parameters become variables of the types the server described for them.
    const bool writes = prepared->type == isc_info_sql_stmt_insert ||
                        prepared->type == isc_info_sql_stmt_update ||
                        prepared->type == isc_info_sql_stmt_delete;
    if (writes && count == 0) {
        const auto markers = parameterMarkers(sql);
        bool declarable = markers.size() == prepared->inputCount;
        for (unsigned i = 0; declarable && i < prepared->inputCount; ++i) {
            prepared->blockTypes.push_back(declaredType(prepared->inputMetadata.get(), i));
            declarable = !prepared->blockTypes.back().empty();
        }
        if (declarable) {
            // The text between the markers: in a block, each marker becomes a variable.
            std::size_t from = 0;
            for (const std::size_t marker : markers) {
                prepared->blockPieces.push_back(sql.substr(from, marker - from));
                from = marker + 1;
            }
            prepared->blockPieces.push_back(sql.substr(from));
            prepared->batchable = true;
        }
    }
    return prepared;
}

PreparedStatement& prepare(ConnectionState& state, Firebird::ITransaction* transaction,
                           const std::string& sql) {
    if (auto found = state.cache.find(sql); found != state.cache.end()) return *found->second;
    auto prepared = prepareUncached(state, transaction, sql);
    return *state.cache.emplace(sql, std::move(prepared)).first->second;
}

}  // namespace detail

namespace {

// Firebird's own rule: "host:path" and "host/port:path" name a server; "C:/path" is a drive.
bool namesServer(const std::string& database) {
    if (database.rfind("inet", 0) == 0 || database.rfind("xnet://", 0) == 0 ||
        database.rfind("wnet://", 0) == 0)
        return true;
    const auto colon = database.find(':');
    if (colon == std::string::npos) return false;
    return !(colon == 1 && std::isalpha(static_cast<unsigned char>(database[0])));
}

std::string attachName(const ConnectionSettings& settings) {
    if (settings.isRemote()) return settings.database;
    return std::filesystem::absolute(settings.database).string();
}

bool isIdentifier(std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
    return true;
}

}  // namespace

bool ConnectionSettings::isRemote() const { return namesServer(database); }

Conexao::Conexao(ConnectionSettings settings) : settings_(std::move(settings)) {}

Conexao::~Conexao() { disconnect(); }

void Conexao::setSettings(ConnectionSettings settings) {
    disconnect();
    settings_ = std::move(settings);
}

bool Conexao::connected() const { return state_ && state_->attachment; }

detail::ConnectionState& Conexao::state() {
    connect();
    return *state_;
}

void Conexao::connect() {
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

    auto fresh = std::make_unique<detail::ConnectionState>();
    const std::string name = attachName(settings_);
    const auto start = std::chrono::steady_clock::now();
    try {
        fresh->attachment.reset(fb::provider()->attachDatabase(
            &status, name.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status)));
    } catch (const DatabaseError& error) {
        // The driver's text names neither the database nor (for a file) where it was looked for.
        std::string message = "Não foi possível conectar ao banco de dados (" + settings_.describeDatabase() +
                              "): " + mensagemDoBanco(error);
        if (settings_.isRemote() && std::chrono::steady_clock::now() - start >= settings_.connectTimeout)
            message += "\nO servidor não respondeu em " + std::to_string(settings_.connectTimeout.count()) +
                       " s (connect_timeout nas configurações).";
        throw DatabaseError(message, error.iscCodes(), error.sqlState());
    }
    state_ = std::move(fresh);
}

std::string Conexao::transactionParameters(int isolation) const {
    return fb::transactionParameters(isolation, settings_.waitOnLocks,
                                     static_cast<int>(kLockWaitTurn.count()));
}

void Conexao::runWaitingForLocks(const std::function<void()>& statement) {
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
            if (const int signal = platform::interruptSignal(); signal != 0)
                throw LockWaitInterrupted(signal,
                                          "interrompida enquanto esperava por um registro bloqueado "
                                          "por outra conexão");
            if (waited >= kLockWaitNotice && lockWaitObserver) lockWaitObserver(waited);
        }
    }
}

void Conexao::disconnect() {
    if (!state_) return;
    if (state_->transaction) ++lostTransactions_;
    dropQueue();
    detail::forgetResultsOf(*state_, nullptr);
    state_.reset();
    unitOpen_ = unitSentWrites_ = unitSavepoint_ = unitBeganTransaction_ = false;
}

bool Conexao::inTransaction() const { return state_ && state_->transaction; }

void Conexao::startTransaction(const TTransactionDesc& descriptor) {
    onDemand_.reset();
    auto& current = state();
    if (current.transaction) throw DatabaseError("A transação já está ativa");
    Status status;
    const std::string tpb = transactionParameters(static_cast<int>(descriptor.IsolationLevel));
    try {
        current.transaction.reset(current.attachment->startTransaction(
            &status, static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.data())));
    } catch (...) {
        checkConnectionLost(std::current_exception());
        throw;
    }
    current.isolation = static_cast<int>(descriptor.IsolationLevel);
}

namespace {
bool connectionLost(const DatabaseError& error) {
    for (const long code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
                            isc_lost_db_connection, isc_att_shutdown, isc_shutdown}) {
        if (error.hasCode(code)) return true;
    }
    return false;
}
}  // namespace

void Conexao::checkConnectionLost(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError& failure) {
        if (!connectionLost(failure)) return;
        // Whatever was not committed is undone by the server; the attachment cannot be used again.
        disconnect();
        throw DatabaseError(
            "A conexão com o banco de dados (" + settings_.describeDatabase() +
                ") foi perdida: " + failure.what() +
                "\nO que não tinha sido confirmado não foi gravado; a próxima instrução conecta de novo.",
            failure.iscCodes(), failure.sqlState());
    } catch (...) {
    }
}

void Conexao::startTransactionOnDemand(const TTransactionDesc& descriptor) { onDemand_ = descriptor; }

void Conexao::cancelTransactionOnDemand() { onDemand_.reset(); }

void Conexao::ensureTransaction() {
    // The original cost model commits every statement on its own.
    if (legacy_) return;
    if (onDemand_ && !inTransaction()) {
        const auto descriptor = *onDemand_;
        onDemand_.reset();
        startTransaction(descriptor);
        if (unitOpen_) unitBeganTransaction_ = true;
    }
}

void Conexao::commit() {
    if (!inTransaction()) throw DatabaseError("Nenhuma transação ativa para confirmar");
    sendQueue();
    detail::forgetResultsOf(*state_, state_->transaction.get());
    Status status;
    try {
        state_->transaction->commit(&status);
    } catch (...) {
        checkConnectionLost(std::current_exception());
        throw;
    }
    state_->transaction.release();  // commit releases the interface
    ++commitCount_;
    unitSavepoint_ = false;
    unitBeganTransaction_ = false;
}

void Conexao::rollback() {
    if (!inTransaction()) return;
    dropQueue();
    unitSavepoint_ = false;
    unitBeganTransaction_ = false;
    detail::forgetResultsOf(*state_, state_->transaction.get());
    Status status;
    try {
        state_->transaction->rollback(&status);
        state_->transaction.release();
    } catch (...) {
        state_->transaction.reset();
        checkConnectionLost(std::current_exception());
        throw;
    }
}

void detail::runInTransaction(ConnectionState& state, const std::string& sql) {
    Status status;
    state.attachment->execute(&status, state.transaction.get(), 0, sql.c_str(), 3, nullptr, nullptr, nullptr,
                              nullptr);
}

void Conexao::savepoint(std::string_view name) {
    if (!inTransaction() || !isIdentifier(name)) throw DatabaseError("Ponto de salvamento inválido");
    sendQueue();
    detail::runInTransaction(*state_, "SAVEPOINT " + std::string(name));
}

void Conexao::releaseSavepoint(std::string_view name) {
    if (!inTransaction() || !isIdentifier(name)) throw DatabaseError("Ponto de salvamento inválido");
    sendQueue();
    detail::runInTransaction(*state_, "RELEASE SAVEPOINT " + std::string(name));
}

void Conexao::rollbackToSavepoint(std::string_view name) {
    if (!inTransaction() || !isIdentifier(name)) throw DatabaseError("Ponto de salvamento inválido");
    // What is queued came after the savepoint (setting it sent the queue).
    dropQueue();
    detail::runInTransaction(*state_, "ROLLBACK TO SAVEPOINT " + std::string(name));
}

namespace {
constexpr const char* kUnitSavepoint = "UNIDADE_DE_TRABALHO";
}

void Conexao::beginUnit(std::uint64_t tag) {
    if (unitOpen_) throw std::logic_error("a unit of work inside another");
    unitOpen_ = true;
    unitTag_ = tag;
    unitSentWrites_ = false;
    unitSavepoint_ = false;
    unitBeganTransaction_ = false;
}

void Conexao::protectUnit() {
    if (!unitOpen_ || !inTransaction()) return;
    // The units that ended go first: the savepoint of this one must not cover them.
    sendDeferred();
    unitSentWrites_ = true;
    if (unitSavepoint_ || unitBeganTransaction_) return;
    detail::runInTransaction(*state_, std::string("SAVEPOINT ") + kUnitSavepoint);
    unitSavepoint_ = true;
}

void Conexao::endUnit(bool mayWait) {
    // Everything the unit did is still in the queue: it can wait for the next units' statements.
    if (mayWait && !unitSentWrites_ && inTransaction() && !legacy_) {
        deferredCount_ = state_->queue.size();
        unitOpen_ = false;
        unitTag_ = 0;
        return;
    }
    // The unit's last batch needs no savepoint of its own: a block is undone whole when it fails.
    // What the unit sent before it is not: on a failure the unit stays open for undoUnit.
    sendQueue();
    unitOpen_ = false;
    unitTag_ = 0;
}

void Conexao::undoUnit() {
    if (!unitOpen_) return;
    // What the unit queued is sent before it is undone, so that the rows its statements changed
    // are counted (the run's report shows them); an error of it changes nothing now. The units
    // that ended before it go first, under no savepoint of this one; a failure of theirs is kept
    // in deferredFailure.
    if (state_ && !state_->queue.empty() && inTransaction()) {
        try {
            protectUnit();
            sendQueue();
        } catch (...) {
        }
    }
    unitOpen_ = false;
    unitTag_ = 0;
    dropQueue();
    if (!inTransaction()) return;
    if (unitBeganTransaction_) {
        rollback();
    } else if (unitSavepoint_) {
        detail::runInTransaction(*state_, std::string("ROLLBACK TO SAVEPOINT ") + kUnitSavepoint);
    }
    unitSavepoint_ = false;
}

void Conexao::flush() {
    // The units that ended go on their own first: a unit with nothing of its own queued then takes
    // no savepoint.
    sendDeferred();
    if (!state_ || state_->queue.empty()) return;
    protectUnit();
    sendQueue();
}

void Conexao::makeRoom() {
    sendDeferred();
    if (state_ && detail::queueIsFull(*state_)) flush();
}

std::size_t Conexao::queuedCount() const { return state_ ? state_->queue.size() : 0; }

void Conexao::setLegacy(bool legacy) {
    flush();
    legacy_ = legacy;
}

void Conexao::setBatching(bool batching) {
    flush();
    batching_ = batching;
}

void Conexao::prepareOnly(const std::string& sql) {
    auto& connection = state();
    Status status;
    Ref<Firebird::ITransaction> own;
    Firebird::ITransaction* transaction = connection.transaction.get();
    if (!transaction) {
        const std::string tpb = transactionParameters(0);
        own.reset(connection.attachment->startTransaction(
            &status, static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.data())));
        transaction = own.get();
    }
    try {
        detail::prepare(connection, transaction, sql);
    } catch (...) {
        if (own) {
            try {
                own->rollback(&status);
                own.release();
            } catch (...) {
            }
        }
        throw;
    }
    if (own) {
        own->commit(&status);
        own.release();
    }
}

std::int64_t Conexao::generatorValue(std::string_view generator, int increment) {
    if (!isIdentifier(generator)) throw DatabaseError("Nome de gerador inválido: " + std::string(generator));
    Query query(*this);
    query.open("select CAST(gen_id(" + std::string(generator) + "," + std::to_string(increment) +
                   ") AS INTEGER) CODIGO from RDB$DATABASE",
               {});
    const auto value = query.asInteger("CODIGO");
    query.close();
    return value;
}

std::size_t Conexao::preparedCount() const { return state_ ? state_->cache.size() : 0; }

std::vector<std::string> splitStatements(std::string_view script) {
    std::vector<std::string> statements;
    std::string current;
    auto flush = [&] {
        const auto first = current.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            const auto last = current.find_last_not_of(" \t\r\n");
            statements.push_back(current.substr(first, last - first + 1));
        }
        current.clear();
    };
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            while (i < script.size() && script[i] != '\n') ++i;
            current.push_back('\n');
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            const auto end = script.find("*/", i + 2);
            i = (end == std::string_view::npos) ? script.size() : end + 1;
            current.push_back(' ');
        } else if (c == '\'' || c == '"') {
            // Quoted text or identifier: copied whole; a doubled quote stays inside.
            current.push_back(c);
            for (++i; i < script.size(); ++i) {
                current.push_back(script[i]);
                if (script[i] == c) {
                    if (i + 1 < script.size() && script[i + 1] == c) {
                        current.push_back(script[++i]);
                    } else {
                        break;
                    }
                }
            }
        } else if (c == ';') {
            flush();
        } else {
            current.push_back(c);
        }
    }
    flush();
    return statements;
}

std::vector<std::string> schemaStatements() { return splitStatements(kSchemaSql); }

void createDatabase(const std::filesystem::path& path, bool forcedWrites) {
    if (std::filesystem::exists(path))
        throw DatabaseError("O arquivo \"" + path.string() + "\" já existe; o banco não foi criado");
    const std::string name = std::filesystem::absolute(path).string();
    const char* user = std::getenv("ISC_USER");

    auto parameters = [&](bool create, bool forced) {
        Status status;
        Ref<Firebird::IXpbBuilder> dpb(
            fb::util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(&status, isc_dpb_lc_ctype, "WIN1252");
        dpb->insertString(&status, isc_dpb_user_name, user && *user ? user : "SYSDBA");
        if (create) {
            dpb->insertInt(&status, isc_dpb_set_db_sql_dialect, 3);
            dpb->insertString(&status, isc_dpb_set_db_charset, "WIN1252");
        }
        dpb->insertInt(&status, isc_dpb_force_write, forced ? 1 : 0);
        const auto* buffer = dpb->getBuffer(&status);
        return std::string(reinterpret_cast<const char*>(buffer), dpb->getBufferLength(&status));
    };

    Status status;
    {
        // The schema loads with forced writes off (one commit per statement costs nothing then).
        const std::string dpb = parameters(true, false);
        Ref<Firebird::IAttachment> attachment(
            fb::provider()->createDatabase(&status, name.c_str(), static_cast<unsigned>(dpb.size()),
                                           reinterpret_cast<const unsigned char*>(dpb.data())));
        try {
            const std::string tpb = fb::transactionParameters(0, true);
            for (const auto& statement : schemaStatements()) {
                Ref<Firebird::ITransaction> transaction(
                    attachment->startTransaction(&status, static_cast<unsigned>(tpb.size()),
                                                 reinterpret_cast<const unsigned char*>(tpb.data())));
                attachment->execute(&status, transaction.get(), 0, funcoes::ToWin1252(statement).c_str(), 3,
                                    nullptr, nullptr, nullptr, nullptr);
                transaction->commit(&status);
                transaction.release();
            }
            attachment->detach(&status);
            attachment.release();
        } catch (...) {
            try {
                attachment->dropDatabase(&status);
                attachment.release();
            } catch (...) {
            }
            throw;
        }
    }
    if (forcedWrites) {
        // Attaching as the owner with forced writes on switches the file to synchronous writes.
        const std::string dpb = parameters(false, true);
        Ref<Firebird::IAttachment> attachment(
            fb::provider()->attachDatabase(&status, name.c_str(), static_cast<unsigned>(dpb.size()),
                                           reinterpret_cast<const unsigned char*>(dpb.data())));
        attachment->detach(&status);
        attachment.release();
    }
}

}  // namespace banco
