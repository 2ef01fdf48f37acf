#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <vector>

#include "principal/HistoricoDeExecucoes.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace gui {

// "Execuções anteriores...": the reports kept in execucoes/, the newest first (when the run
// started, the routine, a run or a dry run, how it ended or that it did not finish, its rows, the
// database and the workbook), and the buttons that open one or the folder.
class DialogoExecucoes : public QDialog {
  public:
    // `abre`: opens a file or a folder with the program the system has for it.
    DialogoExecucoes(QWidget* pai, std::filesystem::path pasta,
                     std::function<void(const std::filesystem::path&)> abre);

    const std::vector<principal::ExecucaoGuardada>& execucoes() const { return execucoes_; }
    // Opens the report of the selected line.
    void abreSelecionada();

    QLabel* aviso = nullptr;
    QTableWidget* tabela = nullptr;
    QPushButton* abrir = nullptr;
    QPushButton* abrirPasta = nullptr;

  private:
    std::filesystem::path pasta_;
    std::function<void(const std::filesystem::path&)> abre_;
    std::vector<principal::ExecucaoGuardada> execucoes_;
};

}  // namespace gui
