#pragma once

// The rows a write changes, read back by the request that writes them: inside its EXECUTE BLOCK an
// update runs row by row over a cursor on its condition, the row read before it is written and
// the row written given back by RETURNING; a delete reads every column of each row it removes; an
// insert gives back the row it wrote. What they read travels back as one text with the block's
// counts, so that the capture costs no request of its own. An insert whose own values give what it
// stores (a value or a constant for each column of its image, already in the column's exact form,
// and nothing in the database to change it) is not read back: its image is made from those values.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "banco/FbApi.h"
#include "banco/Mudanca.h"
#include "banco/Prepared.h"

namespace banco::detail {

class StatementCache;

// A table as the catalogue describes it, read once per connection.
struct Tabela {
    struct Coluna {
        std::string nome;
        int tipo = 0;  // RDB$FIELD_TYPE
        int escala = 0;
        int subtipo = 0;
        int tamanho = 0;   // characters of a text
        int bytes = 0;     // bytes of a text (RDB$FIELD_LENGTH)
        int conjunto = 0;  // character set (RDB$CHARACTER_SET_ID)
        bool chave = false;
    };
    std::string nome;
    std::vector<Coluna> colunas;  // in the table's order, computed columns left out
    std::vector<std::string> chave;
    // A table (not a view) with no active BEFORE trigger: what an insert stores is what it gives.
    bool guardaOQueRecebe = false;
};

// Where the value an insert stores in one column of its image comes from.
struct OrigemDoValor {
    enum class Tipo {
        Lida,       // read back with RETURNING
        Parametro,  // the statement's value at place `parametro`, when in the column's exact form
        Constante,  // a constant of the statement's text, already as the column stores it
        Antes,      // an update's column it does not write: as the image before has it
    };
    Tipo tipo = Tipo::Lida;
    std::size_t parametro = 0;
    Param constante;
};

// How one write statement is captured.
struct CapturaDaInstrucao {
    Operacao operacao = Operacao::Alteracao;
    std::shared_ptr<const Tabela> tabela;
    // The columns each image holds, in the table's order: every column for a delete; the key and
    // the columns written for an insert or an update (every column when the table has no key).
    std::vector<std::size_t> colunas;
    std::size_t textoAMais = 0;  // what the capture adds to the statement's text in a block
    std::size_t imagem = 0;      // the longest an image may be, in bytes
    // Where each column of `colunas` takes its value after the write (empty: every one read back).
    std::vector<OrigemDoValor> origens;
    // The image after the write is given whole by the values: an insert runs as the plain
    // statement, in a block or on its own, and reads nothing back; an update reads its rows before
    // it writes them, without RETURNING.
    bool semLeitura = false;
    // An insert that needs no block: it runs as the plain statement.
    bool semBloco() const { return semLeitura && operacao == Operacao::Insercao; }
    // The same capture reading every column back, for values not in their columns' exact form.
    std::shared_ptr<const CapturaDaInstrucao> lendoTudo;
    // The statement prepared with `lendoTudo` (made when first needed; the same server statement).
    mutable std::shared_ptr<PreparedStatement> preparadaLendoTudo;
};

// The capture of a write statement: its shape (an insert of a list of values, an update or a
// delete of one table, with or without a condition) read from its text, its table from the
// catalogue; nullptr for any other statement, which runs uncaptured.
std::shared_ptr<const CapturaDaInstrucao> capturaDe(StatementCache& cache, Firebird::IAttachment* attachment,
                                                    Firebird::ITransaction* transaction,
                                                    const std::string& sql);

// The variables and outputs a block that captures declares, no longer than they need: `imagem`,
// the longest image any of its statements may give (each's `imagem`); `texto`, what its text of
// images CM holds before it goes on in the blob CB (textoDasMudancas), each image added to CH first.
std::string declaracoesDaCaptura(std::size_t imagem, std::size_t texto);
// What CM holds: what the images take when each statement changes one row (`soma`: the sum of each's
// 2 * `imagem` + 1), within bounds, never less than one row's images; CH holds at most 2,000 bytes of
// it (the engine's cost of adding to a text grows with its declared length).
std::size_t textoDasMudancas(std::size_t imagem, std::size_t soma);
std::string saidasDaCaptura(std::size_t texto);
// The block's text for one statement, its markers already replaced by the block's values: runs it,
// adds its rows' images to CH and its count to RC. `cursor` names its cursor, unique in the block.
std::string fragmentoCapturado(const CapturaDaInstrucao& captura, const std::string& instrucao,
                               std::size_t cursor);

// Reads what a block captured, statement by statement, from `texto` at `posicao` on: the `quantas`
// rows one statement changed (its count). `valores` are the statement's values as bound, the first
// one `primeiro` instead when given (a key drawn for it): the columns not read back take theirs.
std::vector<Mudanca> leMudancas(const CapturaDaInstrucao& captura, std::uint64_t quantas,
                                std::string_view texto, std::size_t& posicao,
                                const std::vector<Param>& valores = {}, const Param* primeiro = nullptr);

// Whether each of `valores` that an insert's image takes is in its column's exact form (a text for
// a text column, an integer for an integer column...), so that the column stores it as it is.
bool valoresNaForma(const CapturaDaInstrucao& captura, const std::vector<Param>& valores);
// The statement to run for `valores`: `prepared` itself, or, for values not all in their columns'
// exact form, its twin that reads every column back.
PreparedStatement& paraOsValores(PreparedStatement& prepared, const std::vector<Param>& valores);

// Tests only: every insert reads its image back, as before its values could give it.
void sempreLendoDeVolta(bool sempre);

}  // namespace banco::detail
