#pragma once

// The walk that the register and reference-table imports share. An import is its declaration, its
// statements (named constants at the top of its file) and the steps of one row; everything else
// (the cleanup before the rows, the key that skips a row, the routine's own transaction, the count
// and the closing message) is described by an Importacao and run here.

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "banco/CachedInsert.h"
#include "banco/Query.h"
#include "principal/Celula.h"
#include "principal/Linha.h"
#include "principal/ReadAheadWindow.h"

namespace principal {

class TFPrincipal;

namespace referencias {

// What sets one import apart from the others, besides the steps of its rows.
struct Importacao {
    // Empties or cleans a table once, before the rows (committed on its own); empty: nothing.
    // It runs once the workbook is open and every cell of the rows to walk converts as the
    // routine's columns declare (conferePlanilha): a workbook that cannot be loaded removes nothing.
    std::string_view limpeza{};
    // Column whose trimmed text, when empty, skips the row; empty: the row's steps decide.
    std::string_view colunaChave{};
    // Shows the key in Label5 before the skip (also when it is empty): trimmed, or padded with
    // ZerosAEsquerda when larguraDaChave is above 0.
    bool mostraChave = false;
    int larguraDaChave = 0;
    // Ends with the message "Quantidade " and the number of rows applied.
    bool mensagemFinal = true;
};

struct Passos {
    // Runs once after the workbook is opened (and the routine's own transaction started), before
    // the first row.
    std::function<void()> antesDoPercurso{};
    // The steps of one row whose key is filled; `chave` is the key cell (an empty cell when the
    // import has no key column). Returns Aplicada when the row inserted or updated something.
    std::function<Desfecho(LinhaPlanilha& linha, const Celula& chave)> linha{};
    // What the rows look up, read ahead of them over the network (none: nothing).
    const ReadAheadDeclaration* readAhead = nullptr;
};

// Runs an import as its routine is declared: a routine declared Transacao::Propria runs as one
// transaction, committed after the last row; the others commit row by row.
void importa(TFPrincipal& form, const std::string& nomearq, const Importacao& importacao,
             const Passos& passos);

// What became of a row whose statements ran: applied when they changed something; otherwise
// ignored, for the reason given.
inline Desfecho aplicadaSe(bool alterou, const LinhaPlanilha& linha, std::string motivo) {
    return alterou ? Desfecho::Aplicada : linha.ignora(std::move(motivo));
}

// Runs an insert, update or delete; true when it changed at least one row.
bool altera(banco::Query& consulta, std::string_view instrucao, const std::vector<banco::Param>& valores);

// The keys a table holds, read once before the rows: a row then learns whether its key is new
// without a request to the server, and its insert waits in a batch with the next rows' inserts.
// The run is the table's only writer while it lasts; should another connection add a key meanwhile,
// our insert of it fails on the table's primary key and the run stops at that row.
class ChavesDaTabela {
  public:
    // `leitura` selects the `colunas` of the key from every row of the table.
    ChavesDaTabela(std::string_view leitura, std::vector<std::string_view> colunas)
        : leitura_(leitura), colunas_(std::move(colunas)) {}
    void carrega(banco::Query& consulta);
    // False when the table holds the key already; otherwise the key is taken and true returned.
    bool acrescenta(const std::vector<std::string>& chave);

  private:
    static std::string juntas(const std::vector<std::string>& chave);
    std::string_view leitura_;
    std::vector<std::string_view> colunas_;
    std::unordered_set<std::string> chaves_;
};

// Inserts a row unless the table holds its key already; true when it inserted.
bool insereSeAusente(banco::Query& consulta, ChavesDaTabela& chaves, const std::vector<std::string>& chave,
                     std::string_view insercao, const std::vector<banco::Param>& valores);

// Writes the row just appended to the cached insert chain. A row the database refuses is listed
// with the row number and the database's message, and the run goes on; the chain does not send it
// again. Its insert waits in the batch with the next rows' inserts: a refusal learnt when the batch
// is sent lists the row then (its record says Listada, it alone undone).
Desfecho gravaEmCache(TFPrincipal& form, banco::CachedInsert& cache, const LinhaPlanilha& linha);

// The text of an error for a line of ListBox1, with the cell it came from when a cell's
// conversion failed.
std::string textoDoErro(const std::exception& erro);

// The pieces of a comma-separated list, in order; an empty piece (two adjacent commas, a final
// comma) is kept as an empty text.
std::vector<std::string> separaPorVirgula(std::string_view lista);

}  // namespace referencias

}  // namespace principal
