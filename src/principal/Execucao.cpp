#include "principal/Execucao.h"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>
#include <utility>

#include "funcoes/Conversion.h"
#include "platform/Interrupt.h"
#include "principal/Celula.h"
#include "principal/Display.h"

namespace principal {

Execucao::Execucao(const Rotina& rotina, banco::Conexao& conexao, const banco::TTransactionDesc& descritor,
                   Display& display, bool simulacao)
    : rotina_(rotina), conexao_(conexao), descritor_(descritor), display_(display), simulacao_(simulacao) {
    resumo_.rotina = std::string(rotina.nome);
    resumo_.simulacao = simulacao;
}

Execucao::~Execucao() { conexao_.cancelTransactionOnDemand(); }

void Execucao::inicia(std::size_t itensNaLista) {
    inicio_ = inicioDoGrupo_ = std::chrono::steady_clock::now();
    itensNoInicio_ = itensNaLista;
    instrucoesNoInicio_ = conexao_.statementCount();
    // A dry run keeps everything in one transaction, rolled back at the end.
    if (simulacao_ && !conexao_.inTransaction()) conexao_.startTransaction(descritor_);
}

bool Execucao::porLinha() const { return rotina_.transacao == Transacao::PorLinha; }

void Execucao::confirmaGrupo() {
    if (!porLinha() || simulacao_) return;
    conexao_.cancelTransactionOnDemand();
    if (conexao_.inTransaction()) conexao_.commit();
    resumo_.ultimaConfirmada = ultimaConcluida_;
    unidadesNoGrupo_ = 0;
    inicioDoGrupo_ = std::chrono::steady_clock::now();
}

void Execucao::antesDeMensagem() { confirmaGrupo(); }

void Execucao::unidade(int numero, const std::function<Desfecho()>& corpo) {
    if (dentroDaUnidade_) throw std::logic_error("a unit of work inside another");
    if (const int sinal = platform::interruptSignal(); sinal != 0) {
        confirmaGrupo();
        const std::string feito =
            ultimaConcluida_ > 0
                ? fmt::format("as linhas até a {} foram processadas e gravadas", ultimaConcluida_)
                : std::string("nenhuma linha foi processada");
        throw ExecucaoInterrompida(
            sinal,
            fmt::format("Execução interrompida (sinal {}) antes da linha {}; {}", sinal, numero, feito));
    }
    unidadeAtual_ = numero;
    resumo_.ultimaLinha = numero;
    celulas_.clear();
    ++resumo_.linhasLidas;
    progresso({});

    const bool emUnidade = porLinha();
    if (emUnidade) {
        // The group's transaction begins with the first statement of a unit that runs one.
        if (!conexao_.inTransaction()) conexao_.startTransactionOnDemand(descritor_);
        conexao_.beginUnit();
    }
    dentroDaUnidade_ = true;
    Desfecho desfecho;
    try {
        desfecho = corpo();
        if (emUnidade) conexao_.endUnit();  // what the unit queued reaches the server now
    } catch (...) {
        dentroDaUnidade_ = false;
        if (emUnidade) {
            try {
                conexao_.undoUnit();
                confirmaGrupo();  // the units before it stay
            } catch (...) {
                // The error that stopped the unit is the one to report.
            }
        }
        throw;
    }
    dentroDaUnidade_ = false;
    if (emUnidade) {
        ultimaConcluida_ = numero;
        ++unidadesNoGrupo_;
        const auto& cada = conexao_.settings().commitEvery;
        const bool porLinhas = cada.rows > 0 && unidadesNoGrupo_ >= cada.rows;
        const bool porTempo = cada.milliseconds > 0 && std::chrono::steady_clock::now() - inicioDoGrupo_ >=
                                                           std::chrono::milliseconds(cada.milliseconds);
        if (porLinhas || porTempo) confirmaGrupo();
    }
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

void Execucao::progresso(const std::string& chave) {
    Progresso progresso;
    progresso.linha = unidadeAtual_;
    progresso.primeira = rotina_.linhas.primeira;
    progresso.ultima = rotina_.linhas.ultima;
    progresso.chave = chave;
    progresso.confirmada = resumo_.ultimaConfirmada;
    display_.progress(progresso);
}

void Execucao::encerraContagens(std::size_t itensNaLista) {
    resumo_.linhasListadas = itensNaLista - itensNoInicio_;
    resumo_.instrucoes = conexao_.statementCount() - instrucoesNoInicio_;
    resumo_.duracao = std::chrono::steady_clock::now() - inicio_;
}

void Execucao::conclui(std::size_t itensNaLista) {
    confirmaGrupo();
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
    } catch (...) {
    }
    return texto;
}

std::string Execucao::falhou(const std::exception_ptr& erro, std::size_t itensNaLista) {
    std::string mensagem;
    try {
        std::rethrow_exception(erro);
    } catch (const ExecucaoInterrompida& interrupcao) {
        resumo_.sinal = interrupcao.sinal();
        mensagem = interrupcao.what();
    } catch (const std::bad_alloc&) {
        mensagem = "memória insuficiente para continuar";
    } catch (const std::exception& e) {
        mensagem = e.what();
    } catch (...) {
        mensagem = "erro desconhecido";
    }
    // The finished units stay (a failed unit was undone when it failed); nothing else of the
    // failed work stays open for a later commit to write.
    transacaoPropriaAberta_ = false;
    try {
        if (conexao_.inUnit()) conexao_.undoUnit();
        confirmaGrupo();
    } catch (...) {
    }
    conexao_.cancelTransactionOnDemand();
    try {
        if (conexao_.inTransaction()) conexao_.rollback();
    } catch (...) {
    }
    resumo_.erro = resumo_.sinal != 0 ? resumo_.rotina + ": " + mensagem : contexto(erro) + ": " + mensagem;
    encerraContagens(itensNaLista);
    return resumo_.erro;
}

}  // namespace principal
