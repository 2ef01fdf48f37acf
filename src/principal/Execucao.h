#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Transacao.h"
#include "principal/Catalogo.h"
#include "principal/Display.h"
#include "principal/Linha.h"
#include "principal/ReadAheadWindow.h"
#include "principal/Relatorio.h"

namespace principal {

class Diario;
class Display;
class ListBox;

// How a run is asked for: a dry run, and the slice of the routine's rows to walk.
struct OpcoesExecucao {
    bool simulacao = false;  // dry run: everything rolled back at the end
    int deLinha = 0;         // first row to walk (0: the routine's first); a later row resumes a run
    int ateLinha = 0;        // last row to walk (0: the routine's last)
    // Asked between two rows whether the run should stop (see banco::PedidoDeParada); none: the
    // process's signals (Ctrl-C, SIGTERM, SIGHUP).
    banco::PedidoDeParada pedidoDeParada;
    // The run's journal (Diario), written before each commit; empty: none (nor in a dry run).
    std::filesystem::path diario;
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
    bool incerta = false;   // whether rows after ultimaGravada are written could not be found out
};

// What a routine did once before its rows, and what became of it.
struct PassoAntesDasLinhas {
    bool executado = false;  // it ran in this run (a resumed run does not run it again)
    std::string descricao;
    std::uint64_t linhasAlteradas = 0;
    Situacao situacao = Situacao::Aplicada;  // Aplicada: committed
};

// What a run did, for the command line's summary. Every count comes from the report's records.
struct ResumoExecucao {
    std::string rotina;
    bool simulacao = false;         // dry run: everything rolled back at the end
    bool concluida = false;         // ran to its end
    std::string erro;               // the message shown when it stopped
    int sinal = 0;                  // what interrupted it (a signal, or banco::kCancelamento; 0: none)
    int ultimaLinha = 0;            // the last row (or item) the run reached
    int ultimaConfirmada = 0;       // the last row (or item) whose work is committed (0: none)
    std::uint64_t linhasLidas = 0;  // rows walked up to the sheet's last used row
    // Rows walked after the sheet's last used row, up to the routine's last: nothing there to read.
    std::uint64_t linhasVazias = 0;
    std::uint64_t linhasAplicadas = 0;  // rows applied and committed (in a dry run: that would be)
    std::uint64_t linhasIgnoradas = 0;  // rows with nothing to do
    std::uint64_t linhasListadas = 0;   // lines added to ListBox1
    std::uint64_t linhasPerdidas = 0;   // rows applied but lost with the connection before their commit
    std::uint64_t linhasDesfeitas = 0;  // rows applied, then undone with the routine's one transaction
    // Rows whose error stopped the run; in a dry run, every row that would fail (the dry run goes
    // on past them).
    std::uint64_t linhasComErro = 0;
    bool tudoOuNada = false;                        // the routine runs as one transaction
    std::uint64_t instrucoes = 0;                   // statements executed or opened
    std::chrono::steady_clock::duration duracao{};  // the run's own time, without mensagensNaTela
    // The time the routine's message boxes were on the screen, waiting for the user.
    std::chrono::steady_clock::duration mensagensNaTela{};
    Linhas percurso{};         // the rows this run was to walk (its slice of the routine's rows)
    int ultimaLinhaUsada = 0;  // the sheet's last row with something in it, within the walk (0: unknown)
    PassoAntesDasLinhas antesDasLinhas;
    Retomada retomada{};  // filled when the run stopped, or ran a slice that ends early
};

// A run stopped by a request from outside (Ctrl-C, SIGTERM, SIGHUP, the form's "Cancelar") between
// two rows.
class ExecucaoInterrompida : public std::runtime_error {
  public:
    ExecucaoInterrompida(int pedido, const std::string& mensagem)
        : std::runtime_error(mensagem), pedido_(pedido) {}
    int pedido() const { return pedido_; }

  private:
    int pedido_;
};

// "pelo sinal SIGTERM", "pelo botão Cancelar": what stopped a run, for its messages.
std::string textoDoPedido(int pedido);

// One routine run: its units of work, where it stands, and the report of what became of each row,
// so that an error can name the routine, the row and the cell.
//
// Every unit (a workbook row, an item of a walk, the step before the rows) is a unit of work of
// the connection (banco::UnitsOfWork), which says at the end what became of it: the report, the
// summary and the resume point are read from those outcomes.
//
// A routine declared Transacao::PorLinha runs each unit as a whole: a unit whose code throws is
// undone alone, the units before it are committed and the run stops. Finished units are committed
// in groups (the connection's commit_every), and always before a message box, at the end and on a
// stop. A routine declared Transacao::Propria runs as one transaction (IniciaTransacao ...
// ConfirmaTransacao), rolled back on an error and never left open; its units only name the rows
// their statements came from. In a dry run the whole run is one transaction rolled back at the end,
// and every unit (of either kind of routine) is undone alone when it fails: it is reported with its
// cell and its error and the run goes on, so that one dry run lists every row that would fail. A
// lost connection, a request to stop, a lock wait given up and a failure of the step before the
// rows still end a dry run.
// A lost connection ends the run at once, whatever the routine's code catches: nothing connects
// again until the run has ended, and a commit whose answer was lost is told as it was found out.
//
// A run may walk a slice of the routine's rows (OpcoesExecucao). One that starts after the
// routine's first row resumes an earlier run: what the routine does once before its rows
// (AntesDasLinhas) is not done again.
class Execucao {
  public:
    Execucao(const Rotina& rotina, banco::Conexao& conexao, const banco::TTransactionDesc& descritor,
             Display& display, ListBox& lista, OpcoesExecucao opcoes);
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
    // Reads ahead the answers the rows `de` to `ate` will look up, between two units: what waits
    // in the batch goes first, so that the answers see it.
    void readAhead(const ReadAheadDeclaration& declaration, const planilha::Planilha& planilha, int de,
                   int ate);
    // What the routine does once before its rows, as one unit without a row; skipped on a resume.
    void antesDasLinhas(const std::function<void()>& passo);
    // The routine ran to its end: checks that its own transaction was closed; a dry run is rolled back.
    void conclui();
    // The routine stopped: undoes the open work and returns the message to show.
    std::string falhou(const std::exception_ptr& erro);

    // IniciaTransacao and ConfirmaTransacao of the routine.
    void iniciaTransacaoPropria();
    void confirmaTransacaoPropria();

    // The workbook the routine opened, for the report, and its last row with something in it.
    void planilhaAberta(const std::filesystem::path& caminho, int ultimaLinhaUsada);
    // A cell read in the current unit (an error about a character names the cell that held it).
    void celulaLida(const std::string& endereco, const std::string& texto);
    // The ticket of the last write issued; the writes issued after `depoisDe` by the current unit
    // took the text of the cell at `endereco`, for the database to convert (Celula::noBanco).
    std::uint64_t ultimaEscrita() const;
    void escritasDaCelula(std::uint64_t depoisDe, const std::string& endereco, const std::string& texto);
    // A key shown for the current unit, for the progress and the report.
    void chaveMostrada(const std::string& chave);
    // Why the current row has nothing to do, for the report.
    void ignorada(std::string motivo);
    // What lists the current row later, once it has ended: a row whose write the database refused
    // when the batch it waited in was sent (banco::UnitsOfWork::mayBeRefusedAlone). Called with the
    // text, it adds the line to ListBox1 and the row's record says Listada, with that line.
    std::function<void(std::string)> listaDepois();
    // A message box shown by the routine: the report keeps it with the current unit.
    void mensagemMostrada(const std::string& texto);
    // A message box is about to be shown: the finished units are committed first, and the progress
    // says so while the box is up.
    void antesDeMensagem();
    // The message box was dismissed after `esperou`: that time is not the run's own.
    void mensagemRespondida(std::chrono::steady_clock::duration esperou);

    const ResumoExecucao& resumo() const { return resumo_; }
    // The report of the run; complete once it has ended (conclui or falhou).
    const RelatorioExecucao& relatorio() const { return relatorio_; }
    RelatorioExecucao entregaRelatorio() { return std::move(relatorio_); }

  private:
    bool porLinha() const { return rotina_.transacao == Transacao::PorLinha; }
    // Runs `corpo` as the unit of work of `registro`: ended when it returns, undone when it throws
    // (the error that stops it is thrown, which may be one of its statements that failed first).
    void emUnidade(RegistroLinha& registro, bool podeEsperar, const std::function<void()>& corpo);
    // Commits the finished units of a routine that commits unit by unit: what became of them.
    banco::GroupOutcome confirmaGrupo();
    // ... and stops the run with what stopped them.
    void confirmaGrupoOuPara();
    // The last row (or item) whose work is committed, from the units' outcomes (0: none).
    int ultimaConfirmada() const;
    void progresso(const std::string& chave, int esperaBloqueio = 0);
    // The progress at `linha`: the walk, the rows to read and the last committed row.
    Progresso progressoNaLinha(int linha) const;
    int pedidoDeParada() const;
    // The unit where the run stopped: an earlier unit whose statements failed after its end, or
    // the unit whose error stopped it (0: none).
    std::uint64_t unidadeDaParada() const;
    const RegistroLinha* registroDaUnidade(std::uint64_t unidade) const;
    void fechaRelatorio();
    void contaDoRelatorio();
    void calculaRetomada();
    std::string mensagemDeInterrupcao(int pedido, int linha, bool esperandoBloqueio) const;
    std::string oQueFoiGravado() const;
    std::string linhasPerdidas() const;
    std::string oQueAConfirmacaoFez() const;
    // The rows (or items) of the units `primeira` to `ultima`, as "linhas 3 a 4", "linha 3".
    std::string linhasDasUnidades(std::uint64_t primeira, std::uint64_t ultima) const;
    std::string contexto(const std::exception_ptr& erro) const;
    // "Rotina: Linha 7, célula B7 ("abc")" for the record of the unit that failed with `erro`.
    std::string contexto(const std::exception_ptr& erro, const RegistroLinha* registro) const;
    // A dry run goes on past the unit that failed with `erro` (see the class comment).
    bool segueAposFalha(const std::exception_ptr& erro) const;
    // A dry run's rows after the first that would fail say what a real run would have done.
    void anotaOQueAExecucaoRealFaria();
    const std::pair<std::string, std::string>* celulaDoValorRecusado(
        const banco::DatabaseError& erro, const std::vector<std::pair<std::string, std::string>>& celulas,
        const std::vector<std::uint64_t>& escritaAoLer) const;

    const Rotina& rotina_;
    banco::Conexao& conexao_;
    banco::UnitsOfWork& unidades_;
    const banco::TTransactionDesc& descritor_;
    Display& display_;
    ListBox& lista_;
    // Lines of ListBox1 added during the current unit for earlier rows (listaDepois): not its own.
    std::vector<std::size_t> listadasDeOutras_;
    OpcoesExecucao opcoes_;
    bool iniciada_ = false;                // the rows asked for were accepted
    bool transacaoPropriaAberta_ = false;  // IniciaTransacao called, ConfirmaTransacao not yet
    int unidadeAtual_ = 0;
    int proximaLinha_ = 0;        // the first row of the walk not yet started
    bool itensAvulsos_ = false;   // units that are not rows of the walk (ExecutaItem) ran
    std::string ultimaChave_;     // the key shown last for the current unit
    std::string chaveDaUnidade_;  // the first key shown for it (Label5 before Label2): the report's
    std::vector<std::pair<std::string, std::string>> celulas_;  // address, text: the current unit's
    std::vector<std::uint64_t> escritaAoLer_;                   // for each of them (RegistroLinha)
    std::vector<EscritasDeCelula> escritasDeCelulas_;           // the current unit's

    std::vector<std::string> mensagens_;  // message boxes of the current unit
    std::string motivo_;                  // why the current row is ignored
    ResumoExecucao resumo_;
    RelatorioExecucao relatorio_;
    std::size_t itensNoInicio_ = 0;
    std::uint64_t instrucoesNoInicio_ = 0;
    std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration mensagensNaTela_{};
    // ultimaConfirmada() for the last unit committed it was asked with.
    mutable std::pair<std::uint64_t, int> confirmada_{0, 0};
    std::uint64_t superada_ = 0;  // the last unit a dry run went on past
    std::unique_ptr<Diario> diario_;
};

}  // namespace principal
