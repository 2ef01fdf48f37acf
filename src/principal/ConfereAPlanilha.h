#pragma once

// A workbook checked before a routine removes anything for it, and shown as the routine will read
// it: each cell of a declared column converted with the routine's own rules (its declared
// conversion, the text it writes, the length and character set of the database column it goes to).

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "funcoes/Regional.h"
#include "principal/Catalogo.h"

namespace banco {
class Query;
}

namespace planilha {
class Planilha;
}

namespace principal {

class TFPrincipal;

// What a routine makes of one cell.
struct CelulaConvertida {
    int linha = 0;
    std::string endereco;  // "G7"
    std::string texto;     // as read
    std::string valor;     // what it becomes, as text ("0111301", "95,5", "31/12/2024")
    std::string motivo;    // why it cannot be converted or written; empty: it can
};

// The length in characters of database text columns, by "TABELA.COLUNA".
using TamanhosDasColunas = std::map<std::string, int, std::less<>>;

// The length of one column of a table, from the database's catalogue (table, column).
constexpr std::string_view kTamanhoDaColuna =
    "select F.RDB$CHARACTER_LENGTH as TAMANHO from RDB$RELATION_FIELDS R join RDB$FIELDS F on "
    "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE where R.RDB$RELATION_NAME = ? and R.RDB$FIELD_NAME = ?";

// The lengths of the columns the routine's declared columns are written to.
TamanhosDasColunas leTamanhos(banco::Query& consulta, const Rotina& rotina);

// Converts the text of one cell as `coluna` declares. A column whose length is not in `tamanhos`
// is not checked for length.
CelulaConvertida converte(const ColunaLida& coluna, int linha, const std::string& texto,
                          const funcoes::RegionalSettings& regional, const TamanhosDasColunas& tamanhos);

// One row as the routine reads it: its declared columns in column order, each converted; a row
// whose key column is empty has none but its key cells (`ignorada` true).
struct LinhaConvertida {
    int numero = 0;
    bool ignorada = false;
    std::vector<CelulaConvertida> celulas;
};
LinhaConvertida converteLinha(const Rotina& rotina, const planilha::Planilha& planilha, int linha,
                              const funcoes::RegionalSettings& regional, const TamanhosDasColunas& tamanhos);

// Every cell of the rows `linhas` (up to the sheet's last row with something in it) that the
// routine cannot convert or write, row by row.
std::vector<CelulaConvertida> celulasRecusadas(const Rotina& rotina, const planilha::Planilha& planilha,
                                               Linhas linhas, const funcoes::RegionalSettings& regional,
                                               const TamanhosDasColunas& tamanhos);

// A workbook refused before anything was removed for it; lists each cell that fails.
class PlanilhaRecusada : public std::runtime_error {
  public:
    explicit PlanilhaRecusada(std::vector<CelulaConvertida> celulas);
    const std::vector<CelulaConvertida>& celulas() const { return celulas_; }

  private:
    std::vector<CelulaConvertida> celulas_;
};

// "Linha 7, célula G7 ("😀"): ...": one refused cell, its text cut to a readable length.
std::string textoDaCelulaRecusada(const CelulaConvertida& celula);

// Before a step that removes data: converts every cell of the rows the run walks and throws
// PlanilhaRecusada, having removed nothing, when any cell fails.
void conferePlanilha(TFPrincipal& form, const planilha::Planilha& planilha);

}  // namespace principal
