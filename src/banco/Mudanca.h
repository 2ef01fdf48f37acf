#pragma once

// One row changed by a write: its table, its key, and the row as it was before and after, read by
// the request that wrote it. The report shows them as before -> after; the journal of a run keeps
// them, so that the run can be undone.

#include <string>
#include <vector>

#include "banco/Value.h"

namespace banco {

enum class Operacao {
    Insercao,   // the row did not exist before
    Alteracao,  // the row was there before and after
    Exclusao,   // the row is gone after
};

// One column's value; Null for SQL NULL.
struct ValorDaColuna {
    std::string coluna;
    Param valor;
};

// A row's columns, in the table's column order.
using Imagem = std::vector<ValorDaColuna>;

struct Mudanca {
    std::string tabela;
    Operacao operacao = Operacao::Alteracao;
    // The table's primary-key columns; empty when it has none, and then the row is told by its
    // whole image.
    std::vector<std::string> chave;
    // The images hold every column of a deleted row; of an inserted or updated row, its key and
    // the columns the statement wrote (every column when the table has no key).
    Imagem antes;   // the row before the write (empty for an insert)
    Imagem depois;  // the row after the write (empty for a delete)
    // Columns whose value was too long to be read back with the write (a long text blob): they
    // are Null in the images, and an undo must leave them as they are.
    std::vector<std::string> semValor = {};
};

}  // namespace banco
