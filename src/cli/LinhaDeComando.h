#pragma once

#include <CLI/CLI.hpp>

#include <string>

// The command line in Portuguese: help, usage errors (with the name meant when a command, option
// or routine is mistyped) and --version.
namespace cli {

// Call right after creating the application and before adding its subcommands, which take the help
// option, the formatter and the error messages from it.
void emPortugues(CLI::App& app);

// The message of a usage error (what the user typed wrong, briefly, and where to find help).
std::string mensagemDeUso(const CLI::App* app, const CLI::Error& erro);

// A routine of the catalogue; otherwise "Rotina desconhecida: cane; você quis dizer cnae? ...".
CLI::Validator rotinaDoCatalogo();
// A row number from 1 to 999999999; anything else is refused in one short line.
CLI::Validator numeroDeLinha();
// The report file of --report: an empty name is refused (it would silently mean no report).
CLI::Validator arquivoDoRelatorio();

}  // namespace cli
