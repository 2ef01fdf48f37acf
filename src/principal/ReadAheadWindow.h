#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "banco/ReadAhead.h"
#include "banco/Value.h"
#include "funcoes/Regional.h"

namespace planilha {
class Planilha;
}

namespace principal {

class ReadAheadWindow;

// What a routine reads ahead of its rows: its per-row lookups (each a select whose markers take the
// row's key: banco::Lookup; what its writes change of their answers is read from the texts) and,
// for the rows of a window, the keys those rows will look up. A run that reads ahead leaves the database, the
// report and the messages exactly as one that does not: it only asks the server fewer times.
struct ReadAheadDeclaration {
    std::vector<banco::Lookup> consultas;
    // Asks, for each row of the window, the answers it will look up: janela.pede(consulta, chave).
    std::function<void(ReadAheadWindow&)> pede;
};

// The rows a walk is about to run, seen before they run: their cells (read as the rows will read
// them) and the answers asked for them.
class ReadAheadWindow {
  public:
    ReadAheadWindow(banco::ReadAhead& leitura, const planilha::Planilha& planilha,
                    const funcoes::RegionalSettings& regional, int primeira, int ultima)
        : leitura_(leitura), planilha_(planilha), regional_(regional), primeira_(primeira), ultima_(ultima) {}

    int primeira() const { return primeira_; }
    const funcoes::RegionalSettings& regional() const { return regional_; }
    int ultima() const { return ultima_; }
    // The text of a cell of a row of the window; empty for a cell that cannot be read (its row
    // meets the error itself when it reads it).
    std::string texto(std::string_view coluna, int linha) const;

    void pede(const std::string& consulta, const std::vector<banco::Param>& chave) {
        leitura_.want(consulta, chave);
    }
    // Brings what was asked now, for a lookup whose key is another lookup's answer.
    void busca() { leitura_.fetch(); }
    // The first row of an answer brought, column by column; none when it has no row.
    std::vector<std::string> primeiraLinha(const std::string& consulta,
                                           const std::vector<banco::Param>& chave) {
        return leitura_.firstRow(consulta, chave);
    }

  private:
    banco::ReadAhead& leitura_;
    const planilha::Planilha& planilha_;
    const funcoes::RegionalSettings& regional_;
    int primeira_;
    int ultima_;
};

// Rows a window reads ahead at a time.
constexpr int kLinhasPorJanela = 256;

}  // namespace principal
