#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "principal/TFPrincipal.h"

// The subcommands of conversor. Each returns the process exit code:
// 0 done, 1 failed (message on stderr), 2 usage or settings error, 128 + N interrupted by signal N
// (130 for Ctrl-C).
namespace cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct RunOptions {
    std::string routine;
    std::string workbook;
    std::optional<std::string> database;  // overrides the setting; an empty one is an error
    std::string configFile;               // the settings file to read
    bool dryRun = false;
    bool passwordOnCommandLine = false;  // refused; the password itself is not kept
    std::string report;                  // --report FILE: .xlsx or .csv
    int fromRow = 0;                     // --from-row N: the first row to run (0: the routine's first)
    int toRow = 0;                       // --to-row M: the last row to run (0: the routine's last)
    bool noHistory = false;              // --sem-historico: the run's report is not kept in execucoes/
    bool evenWithAnotherRun = false;  // --mesmo-com-outra-execucao: runs beside another process of the tool
};

struct DescribeOptions {
    std::string routine;
    std::string workbook;                 // empty: the declaration only
    std::optional<std::string> database;  // as run's
    std::string configFile;
};

struct UndoOptions {
    std::filesystem::path run;  // the kept run's file (what "Execução guardada:" printed)
    std::optional<std::string> database;
    std::string configFile;
    bool dryRun = false;
};

int createDatabaseCommand(const std::filesystem::path& path);
int listCommand();
int runCommand(const RunOptions& options);
int cellsCommand(const std::filesystem::path& workbook);
int describeCommand(const DescribeOptions& options);
int undoCommand(const UndoOptions& options);

// The settings a command works with: --config, $CONVERSOR_CONFIG or conversor.ini, then --database.
// Any mistake is told on stderr and gives nothing: a command never falls back to another database.
std::optional<principal::ConfiguracaoForm> loadSettings(const std::string& configFile,
                                                        const std::optional<std::string>& database);

// Backslash, tab, CR and LF written as \\, \t, \r and \n so that a cell stays on one line.
std::string escapeCellText(const std::string& text);

}  // namespace cli
