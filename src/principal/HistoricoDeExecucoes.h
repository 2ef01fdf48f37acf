#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "principal/Execucao.h"
#include "principal/Relatorio.h"

// Every run keeps its report in a folder "execucoes" beside the settings file, so that what a run
// did to the database can be looked up later (the form's "Execuções anteriores...").
namespace principal {

// How many runs execucoes/ keeps by default ([history] runs).
inline constexpr std::size_t kExecucoesMantidas = 500;

// The folder of the kept reports: "execucoes" beside the settings file (which need not exist: the
// working folder then, where conversor.ini would be).
std::filesystem::path pastaDasExecucoes(const std::filesystem::path& arquivoDeConfiguracao);

// Keeps the report of a run in `pasta` (created when missing, readable by its owner only), named
// by when the run started, its routine, whether it was a dry run and how it ended:
// "2025-05-12_14-03-22_cnae_concluida.csv", "..._cnae_simulacao_interrompida.csv". It is the
// CSV report: written from the run's records alone, it never reads the workbook again (which may
// have changed since, or be a pipe) and costs the run next to nothing. Never replaces a kept
// report. Returns the file; throws std::runtime_error naming it when it cannot be written
// (nothing of it stays then).
//
// Beside it goes its summary, "<the same name>.txt": the database, the workbook, the outcome and
// the counts, which the list of kept runs shows. `anunciada`: the entry anunciaExecucao wrote when
// the run started, whose name the report takes and which goes. Only the newest `manter` runs stay
// in the folder (the oldest reports and summaries go).
std::filesystem::path guardaExecucao(const ResumoExecucao& resumo, const RelatorioExecucao& relatorio,
                                     const std::filesystem::path& pasta,
                                     const std::filesystem::path& anunciada = {},
                                     std::size_t manter = kExecucoesMantidas);

// The entry of a run that starts, written before its first row: "<when>_<routine>_andamento.txt",
// with the routine, the database and the workbook. A run killed outright (a power cut, kill -9)
// still leaves it, and the list of kept runs shows it as not finished; guardaExecucao replaces it
// with the run's report. Returns the file; throws std::runtime_error when it cannot be written.
std::filesystem::path anunciaExecucao(const std::filesystem::path& pasta, const std::string& rotina,
                                      bool simulacao, const std::string& banco, const std::string& planilha);
// The entry of the run under way says up to which row (or item) its work is committed, so that one
// killed outright says where to go on from. Errors are ignored: the run goes on.
void atualizaExecucaoAnunciada(const std::filesystem::path& anunciada, int ultimaGravada);

// The entry of the run under way, brought up to date after each commit that the progress tells
// (the small file written again whole): an entry that said fewer rows than are committed would
// invite a run that applies them twice.
class ExecucaoAnunciada {
  public:
    ExecucaoAnunciada() = default;
    explicit ExecucaoAnunciada(std::filesystem::path arquivo) : arquivo_(std::move(arquivo)) {}
    const std::filesystem::path& arquivo() const { return arquivo_; }
    void gravadasAte(int ultimaGravada);

  private:
    std::filesystem::path arquivo_;
    int ate_ = 0;  // the last committed row the entry says
};

// A kept report, as its name tells it.
struct ExecucaoGuardada {
    std::filesystem::path arquivo;
    std::string quando;  // "12/05/2025 14:03:22"
    std::string rotina;
    bool simulacao = false;
    std::string resultado;  // "concluída", "interrompida", "erro", "não terminou"
    std::string ordem;      // sorts the reports by when their runs started
    // From the run's summary (empty when it has none).
    std::string banco;
    std::string planilha;
    std::string contagens;  // "linhas lidas: 5  aplicadas: 5 ..."
    int gravadasAte = 0;    // a run that did not finish: the last row its entry said was committed
};

// The reports kept in `pasta`, the newest first; files named otherwise are left out.
std::vector<ExecucaoGuardada> execucoesGuardadas(const std::filesystem::path& pasta);

}  // namespace principal
