#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Transacao.h"
#include "principal/Catalogo.h"
#include "principal/Linha.h"

namespace principal {

class Display;

// What a run did, for the command line's summary.
struct ResumoExecucao {
    std::string rotina;
    bool simulacao = false;    // dry run: everything rolled back at the end
    bool concluida = false;    // ran to its end
    std::string erro;          // the message shown when it stopped
    int sinal = 0;             // the signal that interrupted it (0: none)
    int ultimaLinha = 0;       // the last row (or item) the run reached
    int ultimaConfirmada = 0;  // the last row whose work is committed (0: none)
    std::uint64_t linhasLidas = 0;
    std::uint64_t linhasAplicadas = 0;  // rows the routine applied (committed with the row)
    std::uint64_t linhasIgnoradas = 0;  // rows with nothing to do
    std::uint64_t linhasListadas = 0;   // lines added to ListBox1
    std::uint64_t instrucoes = 0;       // statements executed or opened
    std::chrono::steady_clock::duration duracao{};
};

// A run stopped by a request from outside (Ctrl-C, SIGTERM, SIGHUP) between two rows.
class ExecucaoInterrompida : public std::runtime_error {
  public:
    ExecucaoInterrompida(int sinal, const std::string& mensagem)
        : std::runtime_error(mensagem), sinal_(sinal) {}
    int sinal() const { return sinal_; }

  private:
    int sinal_;
};

// The state of one routine run: how its work is committed and where it stands, so that an error
// can name the routine, the row and the cell.
//
// A routine declared Transacao::PorLinha runs each unit (a workbook row, or an item of a walk) as
// a whole: a unit whose code throws is undone alone, the units before it are committed and the
// run stops. Finished units are committed in groups (the connection's commit_every: every so many
// rows or milliseconds), and always before a message box, at the end and on a stop. A routine declared
// Transacao::Propria runs as one transaction (IniciaTransacao ... ConfirmaTransacao), rolled back on an error
// and never left open. In a dry run the whole run is one transaction rolled back at the end; units become
// savepoints.
class Execucao {
  public:
    Execucao(const Rotina& rotina, banco::Conexao& conexao, const banco::TTransactionDesc& descritor,
             Display& display, bool simulacao);
    ~Execucao();
    Execucao(const Execucao&) = delete;
    Execucao& operator=(const Execucao&) = delete;

    const Rotina& rotina() const { return rotina_; }
    bool simulacao() const { return simulacao_; }

    void inicia(std::size_t itensNaLista);
    // Runs one unit numbered `numero` (its row): see the class comment.
    void unidade(int numero, const std::function<Desfecho()>& corpo);
    // The routine ran to its end: checks that its own transaction was closed; a dry run is rolled back.
    void conclui(std::size_t itensNaLista);
    // The routine stopped: undoes the open work and returns the message to show.
    std::string falhou(const std::exception_ptr& erro, std::size_t itensNaLista);
    // A message box is about to be shown: the finished units are committed first.
    void antesDeMensagem();

    // IniciaTransacao and ConfirmaTransacao of the routine.
    void iniciaTransacaoPropria();
    void confirmaTransacaoPropria();

    // A cell read in the current unit (an error about a character names the cell that held it).
    void celulaLida(const std::string& endereco, const std::string& texto);
    // A key shown for the current unit, for the progress.
    void chaveMostrada(const std::string& chave);

    const ResumoExecucao& resumo() const { return resumo_; }

  private:
    void progresso(const std::string& chave);
    bool porLinha() const;
    // Commits the finished units of a routine that commits unit by unit.
    void confirmaGrupo();
    void encerraContagens(std::size_t itensNaLista);
    std::string contexto(const std::exception_ptr& erro) const;

    const Rotina& rotina_;
    banco::Conexao& conexao_;
    const banco::TTransactionDesc& descritor_;
    Display& display_;
    bool simulacao_;
    bool transacaoPropriaAberta_ = false;
    bool dentroDaUnidade_ = false;
    int unidadeAtual_ = 0;
    int ultimaConcluida_ = 0;  // the last unit that finished (committed or waiting for the group's commit)
    int unidadesNoGrupo_ = 0;
    std::chrono::steady_clock::time_point inicioDoGrupo_ = std::chrono::steady_clock::now();
    std::vector<std::pair<std::string, std::string>> celulas_;  // address, text: the current unit's
    ResumoExecucao resumo_;
    std::size_t itensNoInicio_ = 0;
    std::uint64_t instrucoesNoInicio_ = 0;
    std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
};

}  // namespace principal
