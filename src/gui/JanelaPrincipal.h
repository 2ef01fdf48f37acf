#pragma once

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "gui/QtDisplay.h"
#include "principal/TFPrincipal.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace gui {

// The main form on screen: the controls of the form at their places, a menu bar with every
// routine of the catalogue, and the settings dialog. The routines run in the form core.
class JanelaPrincipal : public QMainWindow {
  public:
    explicit JanelaPrincipal(std::filesystem::path arquivoConfiguracao);
    ~JanelaPrincipal() override;

    principal::TFPrincipal& form() { return *form_; }
    QtDisplay& display() { return display_; }
    const std::filesystem::path& arquivoConfiguracao() const { return arquivoConfiguracao_; }

    // Runs a routine chosen from the menu; asks for its workbook first when it takes one.
    void executaRotina(const principal::Rotina& rotina);
    void abreConfiguracoes();
    // Saves the report of the last run (.xlsx or .csv), in a file the user chooses.
    void salvaRelatorio();
    // Reads the settings file again and hands it to the form.
    void recarregaConfiguracao();

    // The workbook a routine should read: a file dialog by default; tests replace it.
    std::function<QString(const principal::Rotina&)> escolhePlanilha;
    // The file for the report of the last run: a save dialog by default; tests replace it.
    std::function<QString()> escolheArquivoDoRelatorio;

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

  private:
    void criaControles();
    void criaMenus();

    std::filesystem::path arquivoConfiguracao_;
    QtDisplay display_;
    std::unique_ptr<principal::TFPrincipal> form_;
};

}  // namespace gui
