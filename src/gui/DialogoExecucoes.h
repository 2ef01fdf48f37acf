#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <vector>

#include "principal/Desfazer.h"
#include "principal/HistoricoDeExecucoes.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace gui {

// "Execuções anteriores...": the reports kept in execucoes/, the newest first (when the run
// started, the routine, a run or a dry run, how it ended or that it did not finish, its rows, the
// database and the workbook), and the buttons that open one or the folder, and that undo one
// ("Desfazer esta execução...": what would be restored and what left is shown, row by row, and
// asked before anything is written).
class DialogoExecucoes : public QDialog {
  public:
    // Undoes a kept run (principal::desfazExecucao); with `simulacao` nothing is written.
    using Desfaz =
        std::function<principal::ResultadoDoDesfazer(const std::filesystem::path&, bool simulacao)>;
    // `abre`: opens a file or a folder with the program the system has for it.
    DialogoExecucoes(QWidget* pai, std::filesystem::path pasta,
                     std::function<void(const std::filesystem::path&)> abre, Desfaz desfaz = {});

    // Undoes the selected run: its rows as the undo would leave them, the question, then the undo.
    void desfazSelecionada();
    // Asks whether to go on, showing `linhas`: true to undo. Replaced by tests.
    std::function<bool(const QString& pergunta, const QStringList& linhas, const QString& rodape)> pergunta;
    // Tells what became of it. Replaced by tests.
    std::function<void(const QString& titulo, const QString& texto, bool aviso)> informa;

    const std::vector<principal::ExecucaoGuardada>& execucoes() const { return execucoes_; }
    // Opens the report of the selected line.
    void abreSelecionada();

    QLabel* aviso = nullptr;
    QTableWidget* tabela = nullptr;
    QPushButton* abrir = nullptr;
    QPushButton* abrirPasta = nullptr;
    QPushButton* desfazer = nullptr;

  private:
    void preenche();
    std::filesystem::path pasta_;
    Desfaz desfaz_;
    std::function<void(const std::filesystem::path&)> abre_;
    std::vector<principal::ExecucaoGuardada> execucoes_;
};

}  // namespace gui
