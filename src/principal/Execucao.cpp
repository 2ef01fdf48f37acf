#include "principal/Execucao.h"

#include <fmt/format.h>

#include <exception>
#include <utility>

#include "funcoes/Conversion.h"

namespace principal {

namespace {
constexpr const char* kSavepoint = "LINHA_PLANILHA";
}

Execucao::Execucao(std::string rotina, banco::Conexao& conexao, const banco::TTransactionDesc& descritor,
                   bool simulacao)
    : conexao_(conexao), descritor_(descritor), simulacao_(simulacao) {
    resumo_.rotina = std::move(rotina);
    resumo_.simulacao = simulacao;
}

Execucao::~Execucao() { conexao_.cancelTransactionOnDemand(); }

void Execucao::inicia(std::size_t itensNaLista) {
    inicio_ = std::chrono::steady_clock::now();
    itensNoInicio_ = itensNaLista;
    instrucoesNoInicio_ = conexao_.statementCount();
    // A dry run keeps everything in one transaction, rolled back at the end.
    if (simulacao_ && !conexao_.inTransaction()) conexao_.startTransaction(descritor_);
}

Execucao::Linha::Linha(Execucao* execucao)
    : execucao_(execucao), excecoesNoInicio_(std::uncaught_exceptions()) {
    auto& conexao = execucao_->conexao_;
    escritasNoInicio_ = conexao.executeCount();
    if (execucao_->transacaoPropria_) return;
    if (conexao.inTransaction()) {
        conexao.savepoint(kSavepoint);
    } else {
        conexao.startTransactionOnDemand(execucao_->descritor_);
    }
}

Execucao::Linha::Linha(Linha&& other) noexcept
    : execucao_(std::exchange(other.execucao_, nullptr)),
      escritasNoInicio_(other.escritasNoInicio_),
      excecoesNoInicio_(other.excecoesNoInicio_) {}

void Execucao::Linha::confirma() {
    if (!execucao_) return;
    auto& execucao = *execucao_;
    auto& conexao = execucao.conexao_;
    const bool escreveu = conexao.executeCount() != escritasNoInicio_;
    if (!execucao.transacaoPropria_) {
        if (execucao.simulacao_) {
            conexao.releaseSavepoint(kSavepoint);
        } else {
            conexao.cancelTransactionOnDemand();
            if (conexao.inTransaction()) conexao.commit();
        }
    }
    ++(escreveu ? execucao.resumo_.linhasAplicadas : execucao.resumo_.linhasIgnoradas);
    execucao_ = nullptr;
}

Execucao::Linha::~Linha() {
    if (!execucao_) return;
    const bool erro = std::uncaught_exceptions() > excecoesNoInicio_;
    if (!erro && execucao_->conexao_.executeCount() == escritasNoInicio_) {
        // A row skipped before writing anything: it ends like a confirmed one.
        try {
            confirma();
            return;
        } catch (...) {
        }
    }
    desfaz();
}

void Execucao::Linha::desfaz() noexcept {
    // The row failed (or was left half-done): none of its statements may stay.
    auto& execucao = *execucao_;
    auto& conexao = execucao.conexao_;
    execucao_ = nullptr;
    try {
        if (!execucao.transacaoPropria_) {
            conexao.cancelTransactionOnDemand();
            if (execucao.simulacao_) {
                conexao.rollbackToSavepoint(kSavepoint);
            } else {
                conexao.rollback();
            }
        }
    } catch (...) {
        // The error that stopped the row is the one to report.
    }
}

Execucao::Linha Execucao::linha(int numero) {
    linhaAtual_ = numero;
    celula_.reset();
    ++resumo_.linhasLidas;
    return Linha(this);
}

void Execucao::celulaLida(std::string endereco, std::string texto) {
    celula_.emplace(std::move(endereco), std::move(texto));
}

void Execucao::encerraContagens(std::size_t itensNaLista) {
    resumo_.linhasListadas = itensNaLista - itensNoInicio_;
    resumo_.instrucoes = conexao_.statementCount() - instrucoesNoInicio_;
    resumo_.duracao = std::chrono::steady_clock::now() - inicio_;
}

void Execucao::conclui(std::size_t itensNaLista) {
    conexao_.cancelTransactionOnDemand();
    if (simulacao_ && conexao_.inTransaction()) conexao_.rollback();
    resumo_.concluida = true;
    encerraContagens(itensNaLista);
}

std::string Execucao::contexto(const std::exception_ptr& erro) const {
    std::string texto = resumo_.rotina;
    if (linhaAtual_ > 0) texto += fmt::format(": Linha {}", linhaAtual_);
    // A conversion error follows the read of the cell whose text could not be converted.
    bool conversao = false;
    try {
        std::rethrow_exception(erro);
    } catch (const funcoes::ConversionError&) {
        conversao = true;
    } catch (...) {
    }
    if (conversao && celula_) texto += fmt::format(", célula {} (\"{}\")", celula_->first, celula_->second);
    return texto;
}

std::string Execucao::falhou(const std::exception_ptr& erro, std::size_t itensNaLista) {
    std::string mensagem;
    try {
        std::rethrow_exception(erro);
    } catch (const std::exception& e) {
        mensagem = e.what();
    } catch (...) {
        mensagem = "erro desconhecido";
    }
    // Nothing of the failed work stays open for a later commit to write.
    conexao_.cancelTransactionOnDemand();
    try {
        if (conexao_.inTransaction()) conexao_.rollback();
    } catch (...) {
    }
    resumo_.erro = contexto(erro) + ": " + mensagem;
    encerraContagens(itensNaLista);
    return resumo_.erro;
}

}  // namespace principal
