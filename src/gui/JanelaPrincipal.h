#pragma once

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "gui/QtDisplay.h"
#include "principal/TFPrincipal.h"

class QLabel;
class QListWidget;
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
// naming it, its workbook and the database.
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
    // The question before a routine runs (true: run it): a dialog by default; tests replace it.
    std::function<bool(const principal::Rotina&, const QString& texto)> confirmaExecucao;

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

  private:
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
    // Asks before a routine; true when it may run.
    bool confirma(const principal::Rotina& rotina, const std::string& planilha);
    void lembraPasta(const QString& chave, const QString& arquivo);
    QString pasta(const QString& chave) const;

    FonteDaConfiguracao fonte_;
    QString erroDeConfiguracao_;
    QtDisplay display_;
    std::unique_ptr<principal::TFPrincipal> form_;
};

}  // namespace gui
