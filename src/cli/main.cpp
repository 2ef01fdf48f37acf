// conversor: the command line of the conversion tool. It runs the same routines as the desktop
// form, previews workbooks and creates databases from the built-in schema.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>

#include "banco/Settings.h"
#include "cli/Commands.h"
#include "cli/LinhaDeComando.h"

namespace {

// Declared ahead so that main can call it; the definition follows main in the same unnamed
// namespace.
int run(int argc, char** argv);

// A password on the command line is seen by every user of the machine (ps): the option exists
// only to refuse it without repeating it.
void addRefusedPasswordOption(CLI::App& command, cli::RunOptions& options) {
    // The callback drops the value and only sets a flag, which runCommand turns into a refusal
    // before anything else. The empty group hides the option from the help. The lambda holds a
    // reference to options, so that object must outlive the parse.
    command
        .add_option_function<std::string>(
            "--password,--senha", [&options](const std::string&) { options.passwordOnCommandLine = true; })
        ->group("");
}

// The run's report and the slice of rows it walks.
void addReportAndRowOptions(CLI::App& run, cli::RunOptions& options) {
    // The validator sees only the name; runCommand later checks the file against the workbook,
    // once both are known.
    run.add_option("--report", options.report,
                   "Grava o relatório da execução, linha a linha: ARQUIVO.xlsx (a planilha com as colunas do "
                   "relatório à direita) ou ARQUIVO.csv")
        ->type_name("ARQUIVO")
        ->check(cli::arquivoDoRelatorio());
    // Each row number is checked alone here. Whether the routine accepts the slice is decided in
    // runCommand, which has the routine at hand.
    run.add_option(
           "--from-row", options.fromRow,
           "Começa nesta linha: retoma uma execução que parou (o que a rotina faz antes das linhas não "
           "é refeito)")
        ->check(cli::numeroDeLinha());
    run.add_option("--to-row", options.toRow, "Para depois desta linha")->check(cli::numeroDeLinha());
    run.add_flag("--mesmo-com-outra-execucao", options.evenWithAnotherRun,
                 "Executa mesmo que outro processo do conversor esteja ligado ao mesmo banco (as duas "
                 "execuções podem aplicar as mesmas linhas duas vezes)");
    run.add_flag("--sem-historico", options.noHistory,
                 "Não guarda o relatório da execução na pasta execucoes, ao lado do arquivo de configuração");
}

}  // namespace

// Whatever escapes a command is said in words; running out of memory included.
int main(int argc, char** argv) {
    // Done before any command starts, and so before loadSettings checks the password.
    banco::takePasswordFromEnvironment();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // A fixed text through fputs needs no formatting or string building, which could fail
        // again with memory exhausted. This handler has to stay ahead of the std::exception one,
        // which would also match bad_alloc.
        std::fputs("Memória insuficiente: o comando foi interrompido\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    // Reached only after one of the handlers above; a normal return leaves from inside the try.
    return cli::kExitFailure;
}

namespace {

// Works in three steps: declare the subcommands, parse, then call the command that was chosen. The
// options are bound by reference to the local variables here, so these are filled in by the parse
// and must be read only after it.
int run(int argc, char** argv) {
    CLI::App app{"Sistema de Conversão do YRA 7 - linha de comando", "conversor"};
    cli::emPortugues(app);
    // A command line without a subcommand becomes a parse error, and so ends with kExitUsage
    // below.
    app.require_subcommand(1);

    std::string databasePath;
    auto* createDatabase =
        app.add_subcommand("create-database", "Cria um banco novo (embarcado) a partir do esquema");
    createDatabase->add_option("PATH", databasePath, "Arquivo do banco a criar")->required();

    std::string workbookPath;
    auto* cells = app.add_subcommand("cells", "Mostra as células não vazias da primeira planilha");
    cells->add_option("WORKBOOK", workbookPath, "Pasta de trabalho (.xls ou .xlsx)")->required();

    app.add_subcommand("list", "Lista as rotinas: nome, se lê planilha, descrição");
    cli::DescribeOptions described;
    auto* describe = app.add_subcommand(
        "describe", "Mostra o que a rotina lê, grava e faz antes das linhas; com uma planilha, como a lerá");
    describe->add_option("ROUTINE", described.routine, "Nome da rotina (conversor list)")
        ->required()
        ->check(cli::rotinaDoCatalogo());
    describe->add_option("WORKBOOK", described.workbook, "Planilha a mostrar como a rotina a lerá");
    describe->add_option("--database", described.database,
                         "Banco: arquivo (embarcado) ou host[/porta]:caminho");
    describe->add_option("--config", described.configFile, "Arquivo de configuração (INI)");
    cli::RunOptions run;
    auto* runCommand = app.add_subcommand("run", "Executa uma rotina como o formulário a executaria");
    runCommand->add_option("ROUTINE", run.routine, "Nome da rotina (conversor list)")
        ->required()
        ->check(cli::rotinaDoCatalogo());
    // Not marked as required, because that depends on the routine: runCommand refuses a missing
    // workbook for a routine that reads one, and a given workbook for one that does not.
    runCommand->add_option("WORKBOOK", run.workbook, "Planilha que a rotina lê");
    // Left out, the optional stays unset and loadSettings keeps the database of the settings;
    // given as an empty text, it is refused there.
    runCommand
        ->add_option("--database", run.database,
                     "Banco: arquivo (motor embarcado) ou servidor[/porta]:caminho")
        ->type_name("BANCO");
    runCommand->add_option("--config", run.configFile, "Arquivo de configuração (INI)")->type_name("ARQUIVO");
    runCommand->add_flag("--dry-run", run.dryRun, "Executa tudo e desfaz no fim (nada é gravado)");
    addRefusedPasswordOption(*runCommand, run);
    addReportAndRowOptions(*runCommand, run);

    cli::UndoOptions undo;
    auto* undoCommand = app.add_subcommand(
        "undo", "Desfaz uma execução guardada: as linhas que ela alterou voltam a ser como eram");
    // Any text passes the parse; undoCommand checks that it names a regular file.
    undoCommand
        ->add_option("EXECUCAO", undo.run, "A execução guardada (o caminho depois de \"Execução guardada:\")")
        ->required();
    undoCommand
        ->add_option("--database", undo.database,
                     "Banco: arquivo (motor embarcado) ou servidor[/porta]:caminho")
        ->type_name("BANCO");
    undoCommand->add_option("--config", undo.configFile, "Arquivo de configuração (INI)")
        ->type_name("ARQUIVO");
    undoCommand->add_flag("--dry-run", undo.dryRun,
                          "Mostra o que seria desfeito, linha por linha, sem gravar nada");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also reports a request for help or the version by throwing; exit prints the text
        // and returns 0 for those. Its various nonzero codes are all reduced to kExitUsage, so
        // callers see only this program's own codes.
        const int code = app.exit(error);
        return code == 0 ? cli::kExitOk : cli::kExitUsage;
    }

    // A subcommand converts to true when the parse met it. The list one is asked for by name
    // because its pointer was not kept.
    if (*createDatabase) return cli::createDatabaseCommand(databasePath);
    if (*cells) return cli::cellsCommand(workbookPath);
    if (app.got_subcommand("list")) return cli::listCommand();
    if (*describe) return cli::describeCommand(described);
    if (*runCommand) return cli::runCommand(run);
    if (*undoCommand) return cli::undoCommand(undo);
    // Not reached while each subcommand declared above has its branch here, since the parse
    // demands one; a new subcommand without a branch would end up here.
    return cli::kExitUsage;
}

}  // namespace
