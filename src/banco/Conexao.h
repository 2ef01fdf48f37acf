#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "banco/DatabaseError.h"
#include "banco/Executor.h"
#include "banco/ReadAhead.h"
#include "banco/Settings.h"
#include "banco/Transacao.h"
#include "banco/UnitsOfWork.h"
#include "banco/Value.h"
#include "funcoes/Regional.h"

namespace banco {

namespace detail {
class Attachment;
class Lote;
}  // namespace detail

// The one connection to the product database (the form's Conexao). It connects on the first
// statement and stays connected until destroyed. Outside a transaction each statement commits on
// its own; inside one, every statement of every statement object runs in it.
//
// It is made of its parts: the attachment with its transaction and its prepared statements
// (every text prepared once per connection), the batch where writes wait, and the units of work
// (units()), which decide when the batch is sent and say what became of each unit.
//
// A statement that meets a record locked by another connection waits for it, as long as the other
// connection holds it, or up to the lock_timeout of the settings. It waits in short turns: after
// each it asks pedidoDeParada (a request to stop the run ends the wait), and after the first few
// seconds it tells lockWaitObserver how long it has waited, so that a run never waits in silence.
class Conexao {
  public:
    explicit Conexao(ConnectionSettings settings = {});
    ~Conexao();
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    const ConnectionSettings& settings() const { return settings_; }
    // Takes effect at the next connection; disconnects first.
    void setSettings(ConnectionSettings settings);

    bool connected() const;
    void connect();     // done by the first statement; explicit for callers that want to fail early
    void disconnect();  // what was not committed is lost

    // Transactions with the shared descriptor (see UnitsOfWork); commit() and flush() throw what
    // stopped the units that waited (UnitsOfWork tells it as a value).
    bool inTransaction() const;
    void startTransaction(const TTransactionDesc& descriptor);
    void commit();
    void rollback();

    UnitsOfWork& units() { return *units_; }
    const UnitsOfWork& units() const { return *units_; }
    // Answers of the lookups of a run read ahead of its rows.
    ReadAhead& readAhead() { return *readAhead_; }
    // Whether a run reads ahead: the settings' read_ahead, which by default reads ahead only over
    // the network, where every request waits for an answer.
    bool readsAhead() const;
    // Sends the statements waiting in the batch now.
    void flush();
    std::size_t queuedCount() const;

    // Prepares a statement text without running it: a misspelt table or column fails here.
    void prepareOnly(const std::string& sql);

    // Draws from a generator: "select cast(gen_id(NAME, increment) as integer) ... from RDB$DATABASE".
    // The name must be a plain identifier.
    std::int64_t generatorValue(std::string_view generator, int increment = 1);

    // Statements executed or opened since the connection object was created.
    std::uint64_t statementCount() const;
    // Commits made since then (a statement's own included), and batches sent.
    std::uint64_t commitCount() const;
    std::uint64_t batchCount() const;
    // Number of distinct statement texts prepared on the current connection.
    std::size_t preparedCount() const;

    // What the statement objects run their statements through: the units of work, unless the
    // benchmark installed another executor.
    Executor& executor() { return installed_ ? *installed_ : *units_; }
    void installExecutor(std::unique_ptr<Executor> executor) { installed_ = std::move(executor); }

    // Number and date texts read from results follow these settings.
    funcoes::RegionalSettings regional = funcoes::brasil();

    // Asked between the turns of a wait for a locked record; a request to stop ends the wait.
    void setPedidoDeParada(PedidoDeParada pedido);
    // Told how long the current statement has waited for a record another connection holds.
    void setLockWaitObserver(std::function<void(std::chrono::seconds waited)> observer);

    // The parts, for the statement objects and the access layer's own code.
    detail::Attachment& attachment() { return *attachment_; }

  private:
    ConnectionSettings settings_;
    std::unique_ptr<detail::Attachment> attachment_;
    std::unique_ptr<detail::Lote> lote_;
    std::unique_ptr<ReadAhead> readAhead_;
    std::unique_ptr<UnitsOfWork> units_;
    std::unique_ptr<Executor> installed_;
};

}  // namespace banco
