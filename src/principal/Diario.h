#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "banco/Mudanca.h"

namespace platform {
class AppendOnlyFile;
}

// The journal of a run: every row the run changed, with its table, its key, the operation and the
// row's images before and after, kept beside the run's report in execucoes/ so that the run can be
// undone (conversor undo). The changes of a group of units are on the disk before the group's
// commit is sent: a run killed at any moment leaves every committed change in its journal, and
// possibly changes of a group whose commit never came, which the undo tells by the rows' current
// values.
//
// The file is text, one entry a line, UTF-8 (the database's texts as the run read them):
//   conversor-diario 1                        the version line
//   G <n>                                     a group of changes whose commit is about to be sent
//   M <op> <table> <k> <key>... <b> <column> <value>... <a> <column> <value>...
//                                             a change: op I, A or E; k key columns; b columns of
//                                             the image before, a of the image after
//   C <n>                                     group n was committed
// Fields are separated by tabs; a field's backslash, tab, CR and LF are written \\, \t, \r and \n.
// Values keep their type: N (null), s<text>, i<integer>, a<amount in ten-thousandths>,
// d<unscaled>/<decimals>, D<YYYY-MM-DD>, T<YYYY-MM-DD HH:MM:SS>. A line cut by a crash (no end of
// line) is not an entry.
namespace principal {

inline constexpr const char* kVersaoDoDiario = "conversor-diario 1";

// The journal of a run `execucao` (its kept report, or the entry of a run that did not finish):
// the same name, ending in ".diario".
std::filesystem::path diarioDaExecucao(const std::filesystem::path& execucao);

// Writes a run's journal; the file is created (new, owner-only) with the first group that has
// changes. Throws std::runtime_error naming the file when it cannot be written or put on disk.
class Diario {
  public:
    explicit Diario(std::filesystem::path arquivo);
    ~Diario();
    Diario(const Diario&) = delete;
    Diario& operator=(const Diario&) = delete;

    // The changes of a group whose commit is about to be sent: on the disk when this returns.
    void grupo(const std::vector<const banco::Mudanca*>& mudancas);
    // The group written last was committed (not synced: a commit without its mark is found out by
    // the rows' values).
    void confirmado();
    const std::filesystem::path& arquivo() const { return arquivo_; }
    bool criado() const { return arquivoAberto_ != nullptr; }

  private:
    std::filesystem::path arquivo_;
    std::unique_ptr<platform::AppendOnlyFile> arquivoAberto_;
    std::uint64_t grupos_ = 0;
    bool pendente_ = false;
};

// One change read back, with what the journal says of its group.
struct EntradaDoDiario {
    banco::Mudanca mudanca;
    std::uint64_t grupo = 0;
    bool confirmada = false;  // its group's commit mark is there
};

struct LeituraDoDiario {
    std::vector<EntradaDoDiario> entradas;  // in the order the run made them
    bool cortado = false;                   // its last line was cut (a crash while writing it)
};

// Reads a journal. Throws std::runtime_error naming the file and the line when it is not a journal
// of this version or a whole line cannot be read.
LeituraDoDiario leDiario(const std::filesystem::path& arquivo);

// One line of the journal for a change, without its end of line (and the reading of one).
std::string linhaDaMudanca(const banco::Mudanca& mudanca);
banco::Mudanca mudancaDaLinha(const std::string& linha);

// A value as the journal writes it, and back.
std::string valorNoDiario(const banco::Param& valor);
banco::Param valorDoDiario(const std::string& texto);

}  // namespace principal
