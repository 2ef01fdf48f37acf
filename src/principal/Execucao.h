#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Transacao.h"
#include "principal/Catalogo.h"
#include "principal/Linha.h"
#include "principal/Relatorio.h"

namespace principal {

class Display;
class ListBox;

// How a run is asked for: a dry run, and the slice of the routine's rows to walk.
struct OpcoesExecucao {
    bool simulacao = false;  // dry run: everything rolled back at the end
    int deLinha = 0;         // first row to walk (0: the routine's first); a later row resumes a run
    int ateLinha = 0;        // last row to walk (0: the routine's last)
};

// Why a routine cannot walk the rows asked for (out of its bounds, or a resume it cannot meet:
// one transaction for the whole run, later rows that depend on earlier ones, no workbook; for such
// a routine, also a slice that ends early outside a dry run, as its rest could never be written);
// empty when it can.
std::string recusaDasLinhas(const Rotina& rotina, const OpcoesExecucao& opcoes);

// Where a run left the database, for the message that says how to go on. A run resumed from a
// row gives the same database as one run that was never stopped.
struct Retomada {
    int ultimaGravada = 0;  // the last row (or item) whose work is committed; 0: none
    int continuaDe = 0;     // the row the next run starts from; 0: nothing to continue from a row
    std::string motivo;     // why the run cannot go on from a row, when it cannot
};

// What a run did, for the command line's summary.
struct ResumoExecucao {
    std::string rotina;
    bool simulacao = false;    // dry run: everything rolled back at the end
    bool concluida = false;    // ran to its end
    std::string erro;          // the message shown when it stopped
    int sinal = 0;             // the signal that interrupted it (0: none)
    int ultimaLinha = 0;       // the last row (or item) the run reached
    int ultimaConfirmada = 0;  // the last row (or item) whose work is committed (0: none)
    std::uint64_t linhasLidas = 0;
    std::uint64_t linhasAplicadas = 0;  // rows the routine applied (committed with the row)
    std::uint64_t linhasIgnoradas = 0;  // rows with nothing to do
    std::uint64_t linhasListadas = 0;   // lines added to ListBox1
    std::uint64_t instrucoes = 0;       // statements executed or opened
    std::chrono::steady_clock::duration duracao{};
    Linhas percurso{};    // the rows this run was to walk (its slice of the routine's rows)
    Retomada retomada{};  // filled when the run stopped, or ran a slice that ends early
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

// The state of one routine run: how its work is committed, where it stands, so that an error
// can name the routine, the row and the cell, and what became of each row, for the report.
//
// A routine declared Transacao::PorLinha runs each unit (a workbook row, or an item of a walk) as
// a whole: a unit whose code throws is undone alone, the units before it are committed and the
// run stops. Finished units are committed in groups (the connection's commit_every: every so many
// rows or milliseconds), and always before a message box, at the end and on a stop. A routine declared
// Transacao::Propria runs as one transaction (IniciaTransacao ... ConfirmaTransacao), rolled back on an error
// and never left open. In a dry run the whole run is one transaction rolled back at the end; units become
// savepoints.
//
// A run may walk a slice of the routine's rows (OpcoesExecucao). One that starts after the
// routine's first row resumes an earlier run: what the routine does once before its rows
// (AntesDasLinhas) is not done again.
class Execucao {
  public:
    Execucao(const Rotina& rotina, banco::Conexao& conexao, const banco::TTransactionDesc& descritor,
             Display& display, const ListBox& lista, OpcoesExecucao opcoes);
    ~Execucao();
    Execucao(const Execucao&) = delete;
    Execucao& operator=(const Execucao&) = delete;

    const Rotina& rotina() const { return rotina_; }
    bool simulacao() const { return opcoes_.simulacao; }
    // The rows of the workbook this run walks: the routine's own, or the slice asked for.
    Linhas percurso() const { return resumo_.percurso; }
    // The run starts after the routine's first row: an earlier run did what comes before it.
    bool retoma() const { return opcoes_.deLinha > rotina_.linhas.primeira; }

    // Refuses rows the routine cannot walk (recusaDasLinhas) before anything runs.
    void inicia();
    // Runs one unit numbered `numero`: see the class comment. `linhaDaPlanilha`: the number is a
    // workbook row of the walk (PercorrePlanilha), not an item.
    void unidade(int numero, bool linhaDaPlanilha, const std::function<Desfecho()>& corpo);
    // What the routine does once before its rows, as one unit without a row; skipped on a resume.
    void antesDasLinhas(const std::function<void()>& passo);
    // The routine ran to its end: checks that its own transaction was closed; a dry run is rolled back.
    void conclui();
    // The routine stopped: undoes the open work and returns the message to show.
    std::string falhou(const std::exception_ptr& erro);

    // IniciaTransacao and ConfirmaTransacao of the routine.
    void iniciaTransacaoPropria();
    void confirmaTransacaoPropria();

    // The workbook the routine opened, for the report.
    void planilhaAberta(const std::filesystem::path& caminho);
    // A cell read in the current unit (an error about a character names the cell that held it).
    void celulaLida(const std::string& endereco, const std::string& texto);
    // A key shown for the current unit, for the progress.
    void chaveMostrada(const std::string& chave);
    // A message box shown by the routine: the report keeps it with the current unit.
    void mensagemMostrada(const std::string& texto);
    // A message box is about to be shown: the finished units are committed first.
    void antesDeMensagem();

    const ResumoExecucao& resumo() const { return resumo_; }
    // The report of the run; complete once it has ended (conclui or falhou).
    const RelatorioExecucao& relatorio() const { return relatorio_; }
    RelatorioExecucao entregaRelatorio() { return std::move(relatorio_); }

  private:
    // Runs `corpo` as one unit of work: committed when it returns, undone when it throws. `tag`
    // (above 0: the unit's record is relatorio_.registros[tag - 1]) lets the unit's statements
    // wait past its end for the next units' batch.
    void emUnidade(const std::function<void()>& corpo, std::uint64_t tag = 0);
    // A unit whose statements waited past its end failed in a later batch: the run stops at its
    // row. Fixes the report and the counts and returns true (once that is done, every later call
    // returns true too).
    bool assumeFalhaAdiada();
    // Commits the finished units of a routine that commits unit by unit, and when it is time.
    void confirmaGrupo();
    void unidadeConcluida();
    void progresso(const std::string& chave, int esperaBloqueio = 0);
    void encerraContagens();
    void fechaRelatorio();
    void calculaRetomada();
    std::string mensagemDeInterrupcao(int sinal, int linha, bool esperandoBloqueio) const;
    std::string contexto(const std::exception_ptr& erro) const;
    const std::pair<std::string, std::string>* celulaDoValorRecusado(const banco::DatabaseError& erro) const;

    const Rotina& rotina_;
    banco::Conexao& conexao_;
    const banco::TTransactionDesc& descritor_;
    Display& display_;
    const ListBox& lista_;
    OpcoesExecucao opcoes_;
    bool iniciada_ = false;  // the rows asked for were accepted
    bool transacaoPropriaAberta_ = false;
    bool dentroDaUnidade_ = false;
    bool unidadeFalhou_ = false;     // the error that stops the run came from inside a unit
    std::exception_ptr erroAdiado_;  // the error of a unit that failed after its end (assumeFalhaAdiada)
    std::uint64_t alteradasDeOutras_ = 0;  // rows changed by earlier units' statements sent during this one
    int unidadeAtual_ = 0;
    int proximaLinha_ = 0;     // the first row of the walk not yet started
    int ultimaGravada_ = 0;    // the last workbook row whose unit is committed
    int ultimoItem_ = 0;       // the last item (ExecutaItem) whose unit is committed
    int linhaConcluida_ = 0;   // the last workbook row whose unit completed (its group may be open)
    int itemConcluido_ = 0;    // the same for items
    int unidadesNoGrupo_ = 0;  // units completed since the last commit
    std::chrono::steady_clock::time_point inicioDoGrupo_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration ultimoCommit_{};  // how long the last group's commit took
    bool itensAvulsos_ = false;  // units that are not rows of the walk (ExecutaItem) ran
    std::string ultimaChave_;    // the key shown for the current unit
    std::vector<std::pair<std::string, std::string>> celulas_;  // address, text: the current unit's
    std::vector<std::string> mensagens_;                        // message boxes of the current unit
    ResumoExecucao resumo_;
    RelatorioExecucao relatorio_;
    std::size_t itensNoInicio_ = 0;
    std::uint64_t instrucoesNoInicio_ = 0;
    std::uint64_t transacoesPerdidas_ = 0;  // the connection's lost transactions at the last commit
    std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
};

}  // namespace principal
