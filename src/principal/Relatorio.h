#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "banco/Mudanca.h"

// The report of a run: one record per workbook row the routine walked (or per item of a walk
// without a workbook), written as a spreadsheet or as CSV so that whoever hands the results back
// can say what happened to any row.
namespace principal {

// What became of one row of a run.
enum class Situacao {
    Aplicada,       // its statements ran and were committed with the row
    SeriaAplicada,  // a dry run: its statements ran and were rolled back with the rest
    Ignorada,       // nothing to do for this row (the record says why)
    Listada,        // not applied; a line about it went to ListBox1
    Falhou,         // its error stopped the run; what the row had done was undone
    Desfeita,       // applied, then undone with the routine's one transaction when the run stopped
    Perdida,        // applied, but the connection went before it was committed: nothing of it stays
    Incerta,        // applied; the connection went while its commit was on its way, and whether the
                    // commit reached the database could not be found out
    NaoAlcancada,   // the run stopped before this row
    Interrompida,   // the run was interrupted here, between two rows (record without a row)
};

// "aplicada", "seria aplicada", "ignorada", "listada", "falhou", "desfeita", "perdida", "incerta",
// "não alcançada", "interrompida".
std::string_view nomeSituacao(Situacao situacao);

// Writes whose values include a cell's text for the database to convert, by their tickets: a
// conversion error of one of them names the cell.
struct EscritasDeCelula {
    std::uint64_t primeira = 0, ultima = 0;
    std::string endereco, texto;
};

struct RegistroLinha {
    int numero = 0;               // the workbook row, or the item's number; 0: a record without a row
    bool daPlanilha = false;      // `numero` is a row of the workbook
    bool antesDasLinhas = false;  // what the routine did once before its rows
    std::string chave;            // the key the form showed for it (Label5, Label2)
    std::vector<std::pair<std::string, std::string>> celulas;  // cells the row read: address, text as read
    // For each of those cells, the ticket of the last write the run had issued when the row read
    // it: a write that fails could only have used the cells read before it.
    std::vector<std::uint64_t> escritaAoLer;
    std::vector<EscritasDeCelula> escritasDeCelulas;

    Situacao situacao = Situacao::Ignorada;
    std::string mensagem;               // lines listed and messages shown for the row, or its error
    bool mostrou = false;               // the row listed lines or showed messages
    std::uint64_t instrucoes = 0;       // statements that completed for the row
    std::uint64_t linhasAlteradas = 0;  // database rows those statements inserted, updated or deleted
    std::uint64_t unidade = 0;          // its unit of work (0: none)
    // Each database row its statements changed (or would have changed), before and after.
    std::vector<banco::Mudanca> mudancas;
    int ate =
        0;  // above 0: the record tells of the empty rows `numero` to `ate` (after the sheet's last used row)
};

struct RelatorioExecucao {
    std::string rotina;
    std::string descricao;  // the routine's own description
    bool simulacao = false;
    int primeiraLinha = 0;  // the routine's first row; 0 for a routine without a workbook
    int deLinha = 0;        // the rows the run was to walk (0: none)
    int ateLinha = 0;
    int ultimaLinhaUsada = 0;  // the sheet's last row with something in it, within them (0: unknown)
    // The database as the run stated it, and where that came from.
    std::string banco;
    std::string origemDoBanco;
    std::chrono::system_clock::time_point inicio{};
    std::chrono::system_clock::time_point fim{};
    bool concluida = false;
    std::string erro;    // the message of the stop, when it stopped
    std::string versao;  // of the program that ran it
    // Names of the workbook's columns a routine reads ("A" -> "duplicado"), for the header row a
    // report makes when the routine's rows start at row 1.
    std::vector<std::pair<std::string, std::string>> nomesDasColunas;
    // The workbook the run read (empty when it read none), and when that file was last written as
    // the run read it: the .xlsx report copies its first sheet and refuses a file changed since.
    std::filesystem::path planilha;
    std::filesystem::file_time_type planilhaGravadaEm{};
    std::vector<RegistroLinha> registros;
};

// True when the report can be written to `destino`: its name ends in .xlsx or .csv (any case).
bool formatoDeRelatorioConhecido(const std::filesystem::path& destino);

// Writes the report to `destino`, replacing it, readable by its owner only (it holds taxpayers'
// data):
// - .xlsx: the workbook's first sheet with the report's columns added at its right, each record
//   beside its row, under a header row that can be filtered; then a sheet "Resumo" that says which
//   routine ran on which database and workbook, when, and what became of the rows;
// - .csv: the records alone, UTF-8 with a byte order mark, fields separated by ';'.
// Throws std::runtime_error naming the file when it cannot be written; nothing of it stays then.
// The file is written in a folder of its own that only this user can enter and then moved into
// place: a link or a file someone else planted in the report's folder is replaced, never followed.
void gravaRelatorio(const RelatorioExecucao& relatorio, const std::filesystem::path& destino);
// The same, for a report that must not replace anything: false, and nothing written, when
// something (a file, a link) is already at `destino`.
bool gravaRelatorioNovo(const RelatorioExecucao& relatorio, const std::filesystem::path& destino);

// The CSV text of the report.
std::string relatorioCsv(const RelatorioExecucao& relatorio);

// Why the report cannot be written to `destino`, checked before a run (its folder missing or not
// writable, an unknown format); empty when it can.
std::string recusaDoRelatorio(const std::filesystem::path& destino);

// "A2=\"123\"; B2=\"\"": the cells of a record as the report shows them.
std::string textoDasCelulas(const RegistroLinha& registro);
// What a record's statements changed, per table and key, as the column "Mudanças" shows it:
// "GR_CONTRIBUINTES [COD_CNT=000000001]: NOME_CNT José → José Silva | LI_CNAE: inserida
// COD_CNAE=0111301"; many rows of one table in one entry ("FI_DIVIDA: 12 linhas, COD_CNT_DIV
// 000000123 → 000000456").
std::string textoDasMudancas(const std::vector<banco::Mudanca>& mudancas);
// The key of the row a record's statements changed first (the row deleted, when one was): its
// key's values, "1 / 000000011"; empty without changes.
std::string chaveDasMudancas(const std::vector<banco::Mudanca>& mudancas);
// Rows inserted, updated and deleted per table by the records applied (or that would be).
struct TotaisDaTabela {
    std::string tabela;
    std::uint64_t inseridas = 0, alteradas = 0, excluidas = 0;
};
std::vector<TotaisDaTabela> totaisPorTabela(const RelatorioExecucao& relatorio);
// "12", "17 a 29999" (a record of empty rows), or nothing for a record without a row.
std::string textoDaLinha(const RegistroLinha& registro);

// The summary of the run, as the .xlsx report's sheet "Resumo" shows it: name, value.
std::vector<std::pair<std::string, std::string>> resumoDoRelatorio(const RelatorioExecucao& relatorio);

// Rows of each outcome in the records (a record of empty rows counts each of them).
std::vector<std::pair<Situacao, std::uint64_t>> totaisPorSituacao(const RelatorioExecucao& relatorio);
// The workbook rows a record stands for: 1, the rows of a stretch (numero to ate), 0 without a row.
std::uint64_t linhasDoRegistro(const RegistroLinha& registro);

}  // namespace principal
