#include "principal/Execucao.h"

#include <fmt/format.h>

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "funcoes/Conversion.h"
#include "funcoes/UnitFuncoes.h"
#include "funcoes/Utf8.h"
#include "platform/Interrupt.h"
#include "principal/Celula.h"
#include "principal/Display.h"

namespace principal {

namespace {

constexpr const char* kSavepoint = "LINHA_PLANILHA";

// Undoes the current unit of a routine that commits unit by unit.
void desfazUnidade(banco::Conexao& conexao, bool simulacao) noexcept {
    try {
        conexao.cancelTransactionOnDemand();
        if (simulacao) {
            conexao.rollbackToSavepoint(kSavepoint);
        } else if (conexao.inTransaction()) {
            conexao.rollback();
        }
    } catch (...) {
        // The error that stopped the unit is the one to report.
    }
}

}  // namespace

Execucao::Execucao(const Rotina& rotina, banco::Conexao& conexao, const banco::TTransactionDesc& descritor,
                   Display& display, bool simulacao)
    : rotina_(rotina), conexao_(conexao), descritor_(descritor), display_(display), simulacao_(simulacao) {
    resumo_.rotina = std::string(rotina.nome);
    resumo_.simulacao = simulacao;
    // A row that waits for a record another connection holds says so with its progress.
    conexao_.lockWaitObserver = [this](std::chrono::seconds esperou) {
        progresso(ultimaChave_, static_cast<int>(esperou.count()));
    };
}

Execucao::~Execucao() {
    conexao_.lockWaitObserver = nullptr;
    conexao_.cancelTransactionOnDemand();
}

void Execucao::inicia(std::size_t itensNaLista) {
    inicio_ = std::chrono::steady_clock::now();
    itensNoInicio_ = itensNaLista;
    instrucoesNoInicio_ = conexao_.statementCount();
    // A dry run keeps everything in one transaction, rolled back at the end.
    if (simulacao_ && !conexao_.inTransaction()) conexao_.startTransaction(descritor_);
}

void Execucao::unidade(int numero, const std::function<Desfecho()>& corpo) {
    if (dentroDaUnidade_) throw std::logic_error("a unit of work inside another");
    if (const int sinal = platform::interruptSignal(); sinal != 0) {
        unidadeAtual_ = numero;
        throw ExecucaoInterrompida(sinal, mensagemDeInterrupcao(sinal, false));
    }
    unidadeAtual_ = numero;
    resumo_.ultimaLinha = numero;
    celulas_.clear();
    ++resumo_.linhasLidas;
    progresso({});

    const bool porLinha = rotina_.transacao == Transacao::PorLinha;
    if (porLinha) {
        if (conexao_.inTransaction()) {
            conexao_.savepoint(kSavepoint);  // a dry run: the unit is a savepoint
        } else {
            conexao_.startTransactionOnDemand(descritor_);  // begins with the unit's first statement
        }
    }
    dentroDaUnidade_ = true;
    Desfecho desfecho;
    try {
        desfecho = corpo();
    } catch (...) {
        dentroDaUnidade_ = false;
        if (porLinha) desfazUnidade(conexao_, simulacao_);
        throw;
    }
    dentroDaUnidade_ = false;
    if (porLinha) {
        conexao_.cancelTransactionOnDemand();
        if (simulacao_) {
            conexao_.releaseSavepoint(kSavepoint);
        } else if (conexao_.inTransaction()) {
            conexao_.commit();
        }
    }
    ultimaConcluida_ = numero;
    switch (desfecho) {
        case Desfecho::Aplicada:
            ++resumo_.linhasAplicadas;
            break;
        case Desfecho::Ignorada:
            ++resumo_.linhasIgnoradas;
            break;
        case Desfecho::Listada:
            break;  // counted from the list box at the end
    }
}

void Execucao::iniciaTransacaoPropria() {
    if (rotina_.transacao != Transacao::Propria)
        throw std::logic_error(
            fmt::format("{} starts a transaction but is declared to commit row by row", rotina_.nome));
    transacaoPropriaAberta_ = true;
    if (!conexao_.inTransaction()) conexao_.startTransaction(descritor_);
}

void Execucao::confirmaTransacaoPropria() {
    if (!transacaoPropriaAberta_) return;
    transacaoPropriaAberta_ = false;
    // A dry run keeps its one transaction until the end, where it is rolled back.
    if (!simulacao_ && conexao_.inTransaction()) conexao_.commit();
}

void Execucao::celulaLida(const std::string& endereco, const std::string& texto) {
    celulas_.emplace_back(endereco, texto);
}

void Execucao::chaveMostrada(const std::string& chave) { progresso(chave); }

void Execucao::progresso(const std::string& chave, int esperaBloqueio) {
    ultimaChave_ = chave;
    Progresso progresso;
    progresso.linha = unidadeAtual_;
    progresso.primeira = rotina_.linhas.primeira;
    progresso.ultima = rotina_.linhas.ultima;
    progresso.chave = chave;
    progresso.esperaBloqueio = esperaBloqueio;
    display_.progress(progresso);
}

// Says that the run was stopped from outside, at which row, and what of its work stays.
std::string Execucao::mensagemDeInterrupcao(int sinal, bool esperandoBloqueio) const {
    std::string texto = fmt::format("Execução interrompida pelo sinal {}", platform::signalName(sinal));
    if (esperandoBloqueio) {
        texto += fmt::format(
            " na linha {}, que esperava por um registro bloqueado por outra conexão; "
            "nada dessa linha foi gravado",
            unidadeAtual_);
    } else {
        texto += fmt::format(" antes da linha {}", unidadeAtual_);
    }
    if (simulacao_) return texto + "; simulação: nada foi gravado";
    if (rotina_.transacao == Transacao::Propria)
        return texto + "; a rotina roda em uma transação só, desfeita por inteiro: nada foi gravado";
    if (ultimaConcluida_ == 0) return texto + "; nenhuma linha tinha sido concluída";
    return texto + fmt::format("; as linhas até a {} foram concluídas e gravadas", ultimaConcluida_);
}

void Execucao::encerraContagens(std::size_t itensNaLista) {
    resumo_.linhasListadas = itensNaLista - itensNoInicio_;
    resumo_.instrucoes = conexao_.statementCount() - instrucoesNoInicio_;
    resumo_.duracao = std::chrono::steady_clock::now() - inicio_;
}

void Execucao::conclui(std::size_t itensNaLista) {
    conexao_.cancelTransactionOnDemand();
    if (transacaoPropriaAberta_) {
        // Nothing of it may be committed later by another run.
        throw std::logic_error(
            fmt::format("A rotina {} terminou com a sua transação ainda aberta; tudo o que ela fez nessa "
                        "transação foi desfeito",
                        rotina_.nome));
    }
    if (simulacao_ && conexao_.inTransaction()) conexao_.rollback();
    resumo_.concluida = true;
    encerraContagens(itensNaLista);
}

std::string Execucao::contexto(const std::exception_ptr& erro) const {
    std::string texto = resumo_.rotina;
    if (unidadeAtual_ > 0) texto += fmt::format(": Linha {}", unidadeAtual_);
    try {
        std::rethrow_exception(erro);
    } catch (const ErroDeCelula& celula) {
        texto += fmt::format(", célula {} (\"{}\")", celula.endereco(), celula.texto());
    } catch (const funcoes::CharacterOutsideCodePage& caractere) {
        // The value came from a cell of this row when one of them holds the character.
        for (const auto& [endereco, conteudo] : celulas_) {
            if (conteudo.find(caractere.character()) != std::string::npos) {
                texto += fmt::format(", célula {} (\"{}\")", endereco, conteudo);
                break;
            }
        }
    } catch (const banco::DatabaseError& erro) {
        if (const auto* celula = celulaDoValorRecusado(erro))
            texto += fmt::format(", célula {} (\"{}\")", celula->first, celula->second);
    } catch (...) {
    }
    return texto;
}

// The cell of the current unit whose text the database refused: the text of a conversion error
// ("conversion error from string "abc""), or a text too long for its column ("expected length 10,
// actual 12"). None when no cell of the unit matches.
const std::pair<std::string, std::string>* Execucao::celulaDoValorRecusado(
    const banco::DatabaseError& erro) const {
    constexpr long kConvertError = 335544334;      // isc_convert_error
    constexpr long kStringTruncation = 335544914;  // isc_string_truncation
    const std::string mensagem = erro.what();
    if (erro.hasCode(kConvertError)) {
        const std::string_view marca = "from string \"";
        const auto inicio = mensagem.find(marca);
        const auto fim = mensagem.rfind('"');
        if (inicio == std::string::npos || fim <= inicio + marca.size() - 1) return nullptr;
        const std::string valor = mensagem.substr(inicio + marca.size(), fim - inicio - marca.size());
        for (const auto& celula : celulas_)
            if (funcoes::Trim(celula.second) == funcoes::Trim(valor)) return &celula;
        return nullptr;
    }
    if (erro.hasCode(kStringTruncation)) {
        const auto numeroApos = [&](std::string_view marca) -> std::size_t {
            const auto onde = mensagem.find(marca);
            if (onde == std::string::npos) return 0;
            return static_cast<std::size_t>(
                std::strtoull(mensagem.c_str() + onde + marca.size(), nullptr, 10));
        };
        const std::size_t esperado = numeroApos("expected length ");
        const std::size_t recebido = numeroApos("actual ");
        const std::pair<std::string, std::string>* maior = nullptr;
        for (const auto& celula : celulas_) {
            const std::size_t tamanho = utf8::length(funcoes::Trim(celula.second));
            if (tamanho == recebido) return &celula;
            if (!maior && esperado > 0 && tamanho > esperado) maior = &celula;
        }
        return maior;
    }
    return nullptr;
}

std::string Execucao::falhou(const std::exception_ptr& erro, std::size_t itensNaLista) {
    std::string mensagem;
    try {
        std::rethrow_exception(erro);
    } catch (const ExecucaoInterrompida& interrupcao) {
        resumo_.sinal = interrupcao.sinal();
        mensagem = interrupcao.what();
    } catch (const banco::LockWaitInterrupted& interrupcao) {
        // Asked to stop while the row waited for a record another connection holds.
        resumo_.sinal = interrupcao.signal();
        mensagem = mensagemDeInterrupcao(interrupcao.signal(), true);
    } catch (const std::bad_alloc&) {
        mensagem = "memória insuficiente para continuar";
    } catch (const std::exception& e) {
        mensagem = e.what();
    } catch (...) {
        mensagem = "erro desconhecido";
    }
    // Nothing of the failed work stays open for a later commit to write.
    conexao_.cancelTransactionOnDemand();
    transacaoPropriaAberta_ = false;
    try {
        if (conexao_.inTransaction()) conexao_.rollback();
    } catch (...) {
    }
    resumo_.erro = resumo_.sinal != 0 ? resumo_.rotina + ": " + mensagem : contexto(erro) + ": " + mensagem;
    encerraContagens(itensNaLista);
    return resumo_.erro;
}

}  // namespace principal
