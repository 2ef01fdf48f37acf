/*
 * Ties the parts of one database connection together and hands each call to the part that does the
 * work. Transactions and flushes go to the units of work, while connecting, preparing and lock
 * waiting go to the attachment. Commit and flush come back from the units as an outcome, whose
 * stored exception is thrown again here. Drawing a generator value runs an ordinary query on this
 * same object.
 */
#include "banco/Conexao.h"

#include <cctype>
#include <string>

#include "banco/Attachment.h"
#include "banco/Lote.h"
#include "banco/Query.h"

namespace banco {

namespace {

// The name is pasted into SQL text, where a parameter cannot stand for it, so only a letter
// followed by letters, digits, "_" or "$" passes: "GEN_1" does, "1GEN" and "GEN 1" do not.
bool isIdentifier(std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
    return true;
}

}  // namespace

// Each part takes references to those built before it, so the order of the members in the class
// matters: they are built in that order and destroyed in reverse.
Conexao::Conexao(ConnectionSettings settings)
    : settings_(std::move(settings)),
      attachment_(std::make_unique<detail::Attachment>(settings_)),
      lote_(std::make_unique<detail::Lote>(*attachment_)),
      readAhead_(std::make_unique<ReadAhead>(*attachment_)),
      units_(std::make_unique<UnitsOfWork>(*attachment_, *lote_, *readAhead_)) {}

bool Conexao::readsAhead() const {
    switch (settings_.readAhead) {
        case ConnectionSettings::ReadAhead::On:
            return true;
        case ConnectionSettings::ReadAhead::Off:
            return false;
        case ConnectionSettings::ReadAhead::Auto:
            break;
    }
    return settings_.isRemote();
}

Conexao::~Conexao() {
    // An installed executor goes first, while the parts it may use still exist.
    installed_.reset();
    attachment_->disconnect();
}

void Conexao::setSettings(ConnectionSettings settings) {
    // Disconnecting comes first, so that the old connection ends before its settings are replaced.
    attachment_->disconnect();
    settings_ = std::move(settings);
}

bool Conexao::connected() const { return attachment_->connected(); }
void Conexao::connect() { attachment_->connect(); }
void Conexao::disconnect() { attachment_->disconnect(); }

bool Conexao::inTransaction() const { return units_->inTransaction(); }
void Conexao::startTransaction(const TTransactionDesc& descriptor) { units_->startTransaction(descriptor); }
void Conexao::commit() {
    if (const auto outcome = units_->commit(); !outcome) std::rethrow_exception(outcome.error);
}
void Conexao::rollback() { units_->rollback(); }

void Conexao::flush() {
    if (const auto outcome = units_->flush(); !outcome) std::rethrow_exception(outcome.error);
}
std::size_t Conexao::queuedCount() const { return lote_->size(); }

void Conexao::prepareOnly(const std::string& sql) { attachment_->prepare(sql); }

std::int64_t Conexao::generatorValue(std::string_view generator, int increment) {
    if (!isIdentifier(generator)) throw DatabaseError("Nome de gerador inválido: " + std::string(generator));
    Query query(*this);
    // RDB$DATABASE has exactly one row, so the generator moves once per call. A rollback does not
    // give the number back, and an increment of 0 reads the current value without moving it.
    query.open("select CAST(gen_id(" + std::string(generator) + "," + std::to_string(increment) +
                   ") AS INTEGER) CODIGO from RDB$DATABASE",
               {});
    const auto value = query.asInteger("CODIGO");
    query.close();
    return value;
}

std::uint64_t Conexao::statementCount() const { return attachment_->statementCount(); }
std::uint64_t Conexao::commitCount() const { return attachment_->commitCount(); }
std::uint64_t Conexao::batchCount() const { return lote_->batchesSent(); }
std::size_t Conexao::preparedCount() const { return attachment_->cache().size(); }

void Conexao::setPedidoDeParada(PedidoDeParada pedido) { attachment_->setPedidoDeParada(std::move(pedido)); }

void Conexao::setLockWaitObserver(std::function<void(std::chrono::seconds)> observer) {
    attachment_->setLockWaitObserver(std::move(observer));
}

}  // namespace banco
