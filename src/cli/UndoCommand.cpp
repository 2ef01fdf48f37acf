/*
 * Reverses a saved run and reports what happened. The settings and the path of the run are checked
 * before a connection is opened, then the undo itself is one call whose result is only read here.
 * The line-by-line account goes to stdout, while the refusal, warnings and summary go to stderr,
 * so the account can be redirected alone.
 */
#include <iostream>

#include <fmt/format.h>

#include "banco/Conexao.h"
#include "cli/Commands.h"
#include "principal/Desfazer.h"
#include "principal/TFPrincipal.h"

namespace cli {

int undoCommand(const UndoOptions& options) {
    const auto carregada = loadSettings(options.configFile, options.database);
    if (!carregada) return kExitUsage;
    const principal::ConfiguracaoForm& configuracao = *carregada;
    std::error_code error;
    // With the error code overload, a path that cannot be examined gives false instead of
    // throwing, and gets the same message as a missing file.
    if (!std::filesystem::is_regular_file(options.run, error)) {
        std::cerr << "Execução não encontrada: " << options.run << '\n';
        return kExitUsage;
    }
    fmt::print(stderr, "Banco de dados: {}; origem: {}\n", configuracao.conexao.describeDatabase(),
               configuracao.conexao.databaseOrigin);
    banco::Conexao conexao(configuracao.conexao);
    const auto resultado =
        principal::desfazExecucao(conexao, options.run, options.dryRun, configuracao.guardaExecucoes);
    if (!resultado.recusa.empty()) {
        fmt::print(stderr, "Nada foi desfeito: {}\n", resultado.recusa);
        return kExitFailure;
    }
    if (resultado.diarioCortado)
        fmt::print(stderr,
                   "O diário termina numa linha cortada (a execução foi encerrada enquanto o gravava): "
                   "ela não entra\n");
    for (const auto& linha : resultado.mudancas.linhas)
        fmt::print("{}\n", principal::textoDaLinhaDesfeita(linha, options.dryRun));
    // Empties the buffered stdout first, so the lines come before the summary when both streams
    // reach the same terminal.
    std::fflush(stdout);
    for (const auto& linha : principal::textoDoDesfazer(resultado.mudancas, options.dryRun))
        fmt::print(stderr, "{}\n", linha);
    if (!resultado.guardada.empty())
        fmt::print(stderr, "Execução guardada: {}\n", resultado.guardada.string());
    if (!resultado.erroAoGuardar.empty())
        fmt::print(stderr, "A execução não foi guardada: {}\n", resultado.erroAoGuardar);
    // A count above zero in mantidas makes the command fail, in a dry run too; a failure to keep
    // the run's record is only printed and leaves the exit code alone.
    return resultado.mudancas.mantidas > 0 ? kExitFailure : kExitOk;
}

}  // namespace cli
