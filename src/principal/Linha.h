#pragma once

#include <string>
#include <string_view>

#include "principal/Celula.h"
#include "principal/Relatorio.h"

namespace planilha {
class Planilha;
}

namespace principal {

class Execucao;
class Label;
class TFPrincipal;

// What a routine says became of a row (or of one item of a walk): one of the report's situations,
// Aplicada (its statements ran, committed with the row), Ignorada (nothing to do for this row) or
// Listada (not applied; a line about it went to ListBox1). The run then learns from the row's unit
// of work whether it was committed, undone or lost.
using Desfecho = Situacao;

// One workbook row while a routine works on it: reads its cells, shows its keys and lists it.
class LinhaPlanilha {
  public:
    LinhaPlanilha(TFPrincipal& form, Execucao& execucao, const planilha::Planilha& planilha, int numero)
        : form_(form), execucao_(execucao), planilha_(planilha), numero_(numero) {}

    int numero() const { return numero_; }

    // The text of the cell in `coluna` of this row ("A", "AB").
    Celula celula(std::string_view coluna) const;
    // The text of any cell of the sheet, by address ("D1"), for the few routines that read one.
    Celula celulaEm(std::string endereco) const;

    // Writes a key into a label and repaints it at once; the key is also shown with the progress.
    void mostra(Label& label, const std::string& chave) const;

    // Adds a line about this row to ListBox1: `return linha.lista("...");`.
    Desfecho lista(std::string texto) const;
    // Nothing to do for this row, and why (the report says it): `return linha.ignora("...");`.
    Desfecho ignora(std::string motivo) const;

  private:
    TFPrincipal& form_;
    Execucao& execucao_;
    const planilha::Planilha& planilha_;
    int numero_;
};

}  // namespace principal
