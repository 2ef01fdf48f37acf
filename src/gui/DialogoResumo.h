#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "principal/Catalogo.h"
#include "principal/Execucao.h"
#include "principal/Relatorio.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace gui {

// The summary of a run, shown when it ends, beside the form (it does not keep the form waiting):
// the outcome and the error that stopped it, the counts, up to where the work is committed, where
// the run left the database and how to go on, in the command line's words
// (principal::textoDoResumo, principal::textoDaRetomada); the report's records; and the buttons
// "Salvar relatório...", "Abrir relatório" (the report kept in execucoes/) and, when the run can go
// on, "Continuar da linha N" (or "Executar de novo", for a routine that must start over).
class DialogoResumo : public QDialog {
  public:
    // `guardado`: the report kept for the run (empty when none was kept; `semGuardar` says why).
    DialogoResumo(QWidget* pai, const principal::Rotina& rotina, const principal::ResumoExecucao& resumo,
                  std::shared_ptr<const principal::RelatorioExecucao> relatorio, const QString& guardado,
                  const QString& semGuardar);

    // The row the run can go on from (0: none); the routine's first row: it runs again from its start.
    int continuaDe() const { return continuaDe_; }
    const QString& guardado() const { return guardado_; }

    QLabel* resultado = nullptr;
    QLabel* erro = nullptr;
    QLabel* detalhes = nullptr;
    QLabel* retomada = nullptr;
    QLabel* historico = nullptr;
    QTableView* registros = nullptr;      // sorts by any column; the failing row selected after an error
    QLineEdit* filtro = nullptr;          // shows only the records holding its text
    QComboBox* colunaDoFiltro = nullptr;  // in which column (the first item: in all)
    QPushButton* continuar = nullptr;     // null when the run cannot go on
    QPushButton* salvar = nullptr;
    QPushButton* abrir = nullptr;
    QPushButton* fechar = nullptr;

  private:
    int continuaDe_ = 0;
    QString guardado_;
};

}  // namespace gui
