#pragma once

#include <QDialog>
#include <string>

#include "banco/Settings.h"
#include "principal/Catalogo.h"

class QLabel;
class QPushButton;
class QSpinBox;

// The question the form asks before a routine runs. Its text is plain, without Qt, so that what a
// routine declares about itself can join it here as the catalogue learns to say more.
//
// Every routine is asked about: a declaration does not say whether its routine writes (a routine
// whose own statements are all selects may still insert through the cached insert).
namespace gui {

// The routine and what it does, the workbook and the rows it walks, how its work is committed,
// the database and where that came from.
std::string textoDaConfirmacao(const principal::Rotina& rotina, const std::string& planilha,
                               const banco::ConnectionSettings& conexao);

// "Sobre esta rotina": what the routine's declaration says of it (principal::sobreARotina), in a
// fixed-width font, before any workbook is chosen.
class DialogoSobreARotina : public QDialog {
  public:
    DialogoSobreARotina(QWidget* pai, const principal::Rotina& rotina);
};

// What the user asked for after the question: to run the routine or to simulate it (a dry run,
// rolled back at the end), and on which rows (0: the routine's first, or last).
struct PedidoDeExecucao {
    bool executar = false;
    bool simulacao = false;
    int deLinha = 0;
    int ateLinha = 0;
};

// The question before a routine runs: the text above, the rows to walk (de/até, for a routine
// that reads a workbook) and the buttons "Executar", "Simular (não grava)" and "Cancelar", the
// default. Rows the routine cannot walk are refused with the command line's own reasons
// (principal::recusaDasLinhas): the button that would run them is disabled and the reason shown.
class DialogoDeExecucao : public QDialog {
  public:
    // `proposto`: the rows shown at first (a run that continues from a row).
    DialogoDeExecucao(QWidget* pai, const principal::Rotina& rotina, const QString& texto,
                      const PedidoDeExecucao& proposto);

    // The user's choice once the dialog closed (executar false: cancelled).
    PedidoDeExecucao pedido() const { return pedido_; }

    QSpinBox* deLinha = nullptr;  // null for a routine without a workbook
    QSpinBox* ateLinha = nullptr;
    QLabel* aviso = nullptr;   // what the rows chosen mean (a resumed run, a slice)
    QLabel* recusa = nullptr;  // why the rows cannot be walked
    QPushButton* executar = nullptr;
    QPushButton* simular = nullptr;
    QPushButton* cancelar = nullptr;

  private:
    // The rows as asked (0 where the routine's own bound stands).
    PedidoDeExecucao linhasPedidas() const;
    void confere();
    void escolhe(bool simulacao);

    const principal::Rotina& rotina_;
    PedidoDeExecucao pedido_;
};

}  // namespace gui
