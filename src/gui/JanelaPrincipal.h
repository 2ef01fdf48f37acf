#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gui/Confirmacao.h"
#include "gui/DialogoResumo.h"
#include "gui/QtDisplay.h"
#include "principal/TFPrincipal.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace gui {

// Where the form's settings come from: the file CONVERSOR_CONFIG names, which must exist, else
// conversor.ini in the working folder, which may be absent (the built-in defaults then hold).
struct FonteDaConfiguracao {
    std::filesystem::path arquivo;
    bool obrigatoria = true;  // named by someone: a missing file is an error
    std::string indicadaPor;  // "CONVERSOR_CONFIG", "pasta de trabalho", or empty

    static FonteDaConfiguracao padrao();
    // "\"/dados/conversor.ini\" (CONVERSOR_CONFIG)"
    std::string descricao() const;
};

// The main form on screen: the controls of the form at their places, a menu bar with every
// routine of the catalogue, the settings dialog, and a status bar that always shows the database
// the routines would write to and the workbook of "Converte".
//
// Settings that cannot be used (an unknown key, a bad value, a missing file or password file) are
// shown at start and in the status bar, and no routine runs until they are fixed: the form never
// falls back to the built-in database. A routine runs only after the user confirms a question
// naming it, its workbook and the database; there the user may also simulate it (a dry run) or
// choose the rows it walks.
//
// A routine runs on a thread of its own, so that the window keeps painting: the menus and the
// button are disabled, a progress bar under the form shows the rows read of the workbook's rows,
// the rate and the time left, and "Cancelar" stops the run between two rows, as Ctrl-C stops the
// command line. The form core is used by that thread alone until the run ends. Then the run's
// report is kept in execucoes/ beside the settings file and a summary shows what became of the
// rows, with the buttons that save or open the report and go on after a stop.
class JanelaPrincipal : public QMainWindow {
  public:
    // The settings file named (it must exist).
    explicit JanelaPrincipal(std::filesystem::path arquivoConfiguracao);
    explicit JanelaPrincipal(FonteDaConfiguracao fonte);
    ~JanelaPrincipal() override;

    principal::TFPrincipal& form() { return *form_; }
    QtDisplay& display() { return display_; }
    const std::filesystem::path& arquivoConfiguracao() const { return fonte_.arquivo; }

    // Runs a routine chosen from the menu; asks for its workbook first when it takes one.
    void executaRotina(const principal::Rotina& rotina);
    // "Converte": the merge of the button's workbook.
    void executaBotao();
    // Runs a routine as asked (a run or a dry run, the rows) on a thread of its own, and returns
    // when it has ended and its summary is shown; meanwhile the window handles its events. Nothing
    // runs (nullopt) while another run is under way.
    std::optional<principal::ResumoExecucao> executa(const principal::Rotina& rotina,
                                                     const std::string& planilha,
                                                     const PedidoDeExecucao& pedido);
    bool emExecucao() const { return emExecucao_; }
    // "Cancelar": the run stops before its next row (a row waiting for a lock is undone).
    void cancela();
    // "Continuar da linha N" of the last summary: asks again, with the rows the run goes on from.
    void continua();
    // "Execuções anteriores...": the reports kept in execucoes/.
    void mostraExecucoesAnteriores();
    // The folder where every run keeps its report: execucoes/ beside the settings file.
    std::filesystem::path pastaDasExecucoes() const;
    // The summary of the last run (null before the first, or once a new run starts).
    DialogoResumo* resumo() const { return resumo_; }
    void abreConfiguracoes();
    // Saves the report of the last run (.xlsx or .csv), in a file the user chooses.
    void salvaRelatorio();
    // Reads the settings file again and hands it to the form; an error leaves the form refusing
    // to run routines until a later reading succeeds.
    void recarregaConfiguracao();

    // The settings error that keeps routines from running (empty when the settings are usable).
    const QString& erroDeConfiguracao() const { return erroDeConfiguracao_; }
    // The version, the program and where its settings come from, for "Sobre".
    QString textoSobre() const;

    // The folder the workbook dialog of a routine opens in: where the user last took one from.
    QString pastaDaRotina(const principal::Rotina& rotina) const;

    // The workbook a routine should read: a file dialog by default; tests replace it.
    std::function<QString(const principal::Rotina&)> escolhePlanilha;
    // The file for the report of the last run: a save dialog by default; tests replace it.
    std::function<QString()> escolheArquivoDoRelatorio;
    // The question before a routine runs, with the rows proposed (those a run continues from): a
    // dialog by default (DialogoDeExecucao); tests replace it. `executar` false: nothing runs.
    std::function<PedidoDeExecucao(const principal::Rotina&, const QString& texto,
                                   const PedidoDeExecucao& proposto)>
        confirmaExecucao;
    // Whether to run while another process of the tool is attached to the database (`texto` says
    // which): a question by default; tests replace it.
    std::function<bool(const QString& texto)> confirmaOutraExecucao;
    // Opens a file or a folder with the program the system has for it, false when none did (the
    // form then says so, with the path): tests replace it.
    std::function<bool(const std::filesystem::path&)> abreArquivo;
    // Shows "Sobre esta rotina" (DialogoSobreARotina by default; tests replace it).
    std::function<void(const principal::Rotina&)> mostraSobreARotina;

    // The form's controls, named as in the form.
    QWidget* areaCliente = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QPushButton* Button1 = nullptr;
    QListWidget* ListBox1 = nullptr;

    // The status bar's lines: the database, where it came from, the workbook of "Converte" (or, with
    // a settings error, the refusal, the error and the file). Each shows its whole text in its tooltip.
    QLabel* statusBanco = nullptr;
    QLabel* statusOrigem = nullptr;
    QLabel* statusPlanilha = nullptr;
    // Under the form, above those lines: the run's progress and the button that stops it.
    QProgressBar* barraDeProgresso = nullptr;
    QLabel* textoDoProgresso = nullptr;
    QPushButton* cancelar = nullptr;

  protected:
    // Closing the window during a run cancels it and closes once it has stopped.
    void closeEvent(QCloseEvent* evento) override;

  private:
    // During a run the form core belongs to the run's thread: every handler that would touch it
    // (a routine, the settings, the report, the history) does nothing until the run has ended,
    // whatever reached it (a menu, a shortcut, a call).
    bool livre() const { return !emExecucao_; }
    void criaControles();
    void criaMenus();
    void criaBarraDeEstado();
    void atualizaBarraDeEstado();
    // Reads the settings; on an error keeps it and returns the built-in defaults, which are never used.
    principal::ConfiguracaoForm leConfiguracao();
    // False (and the refusal shown) while the settings cannot be used; reads them again first, so
    // that a file fixed meanwhile is taken.
    bool configuracaoUtilizavel();
    // The refusal of a routine while the settings cannot be used: the error and how to fix it.
    QString textoDaRecusa() const;
    // Asks before a routine: what the user chose.
    PedidoDeExecucao confirma(const principal::Rotina& rotina, const std::string& planilha,
                              const PedidoDeExecucao& proposto = {});
    // Where the run stands, in the progress bar and the line under it.
    void mostraProgresso(const principal::Progresso& progresso);
    // The run's first line in ListBox1: the routine and when it started.
    void anunciaExecucao(const principal::Rotina& rotina, const PedidoDeExecucao& pedido);
    // Keeps the report of the run in execucoes/ and shows its summary.
    void terminaExecucao(const principal::Rotina& rotina, const principal::ResumoExecucao& resumo);
    void abre(const std::filesystem::path& arquivo);
    // On the run's thread before its routine: true when another process of the tool is attached to
    // the database and the user, asked, chose not to run.
    bool outraExecucaoRecusada();
    void lembraPasta(const QString& chave, const QString& arquivo);
    QString pasta(const QString& chave) const;

    FonteDaConfiguracao fonte_;
    QString erroDeConfiguracao_;
    QtDisplay display_;
    std::unique_ptr<principal::TFPrincipal> form_;

    // The run under way.
    bool emExecucao_ = false;
    std::atomic<int> pedidoDeParada_{0};  // what the run is asked to stop by (banco::kCancelamento)
    bool fechaAoTerminar_ = false;        // the window was closed during the run
    std::chrono::steady_clock::time_point inicioDaExecucao_{};
    principal::ExecucaoAnunciada execucaoAnunciada_;  // its entry in execucoes/, written as it started
    // The last run, for "Continuar da linha N".
    const principal::Rotina* ultimaRotina_ = nullptr;
    std::string ultimaPlanilha_;
    int ultimaAteLinha_ = 0;
    std::string ultimoBanco_;  // the database it ran on: "Continuar" goes on there only
    QPointer<DialogoResumo> resumo_;
};

}  // namespace gui
