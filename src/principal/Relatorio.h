#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The report of a run: one record per workbook row the routine walked (or per item of a walk
// without a workbook), written as a spreadsheet or as CSV so that whoever hands the results back
// can say what happened to any row.
namespace principal {

// What became of one row of a run.
enum class Situacao {
    Aplicada,      // its statements ran and were committed with the row (in a dry run: would be)
    Ignorada,      // nothing to do for this row
    Listada,       // not applied; a line about it went to ListBox1
    Falhou,        // its error stopped the run; what the row had done was undone
    Desfeita,      // applied, then undone with the routine's one transaction when the run stopped
    NaoAlcancada,  // the run stopped before this row
    Interrompida,  // the run was interrupted here, between two rows (record without a row)
};

// "aplicada", "ignorada", "listada", "falhou", "desfeita", "não alcançada", "interrompida".
std::string_view nomeSituacao(Situacao situacao);

struct RegistroLinha {
    int numero = 0;           // the workbook row, or the item's number; 0: the run's stop outside any row
    bool daPlanilha = false;  // `numero` is a row of the workbook
    std::vector<std::pair<std::string, std::string>> celulas;  // cells the row read: address, text as read
    Situacao situacao = Situacao::Ignorada;
    std::string mensagem;               // lines listed and messages shown for the row, or its error
    std::uint64_t instrucoes = 0;       // statements that completed for the row
    std::uint64_t linhasAlteradas = 0;  // database rows those statements inserted, updated or deleted
};

struct RelatorioExecucao {
    std::string rotina;
    bool simulacao = false;
    int primeiraLinha = 0;  // the routine's first row; 0 for a routine without a workbook
    // The workbook the run read (empty when it read none), and when that file was last written as
    // the run read it: the .xlsx report copies its first sheet and refuses a file changed since.
    std::filesystem::path planilha;
    std::filesystem::file_time_type planilhaGravadaEm{};
    std::vector<RegistroLinha> registros;
};

// True when the report can be written to `destino`: its name ends in .xlsx or .csv (any case).
bool formatoDeRelatorioConhecido(const std::filesystem::path& destino);

// Writes the report to `destino`, replacing it:
// - .xlsx: the workbook's first sheet with the report's columns added at its right, each record
//   beside its row, under a header row that can be filtered;
// - .csv: the records alone, UTF-8 with a byte order mark, fields separated by ';'.
// Throws std::runtime_error naming the file when it cannot be written.
void gravaRelatorio(const RelatorioExecucao& relatorio, const std::filesystem::path& destino);

// The CSV text of the report.
std::string relatorioCsv(const RelatorioExecucao& relatorio);

// "A2=\"123\"; B2=\"\"": the cells of a record as the report shows them.
std::string textoDasCelulas(const RegistroLinha& registro);

}  // namespace principal
