#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "banco/DatabaseError.h"
#include "cli/Commands.h"
#include "cli/ConsoleDisplay.h"
#include "platform/Interrupt.h"
#include "platform/Platform.h"
#include "principal/TFPrincipal.h"

namespace cli {

namespace {

void printSummary(const principal::ResumoExecucao& resumo) {
    const double seconds = std::chrono::duration<double>(resumo.duracao).count();
    std::string result = resumo.concluida ? "concluída" : "interrompida por erro";
    if (resumo.sinal != 0) result = "interrompida pelo sinal " + platform::signalName(resumo.sinal);
    if (resumo.simulacao) result += " (simulação: nada foi gravado)";
    fmt::print(stderr, "{} {}\n", resumo.rotina, result);
    fmt::print(
        stderr,
        "  linhas lidas: {}  aplicadas: {}  ignoradas: {}  listadas: {}  instruções: {}  tempo: {:.2f} s\n",
        resumo.linhasLidas, resumo.linhasAplicadas, resumo.linhasIgnoradas, resumo.linhasListadas,
        resumo.instrucoes, seconds);
}

// The settings of the run: --config, $CONVERSOR_CONFIG or conversor.ini, then --database. Any
// mistake is an error here, before anything runs: a run never falls back to another database.
std::optional<principal::ConfiguracaoForm> loadSettings(const RunOptions& options) {
    try {
        auto configuracao = principal::ConfiguracaoForm::carregaPadrao(options.configFile);
        if (options.database) {
            if (options.database->empty())
                throw banco::SettingsError(
                    "--database vazio: indique o banco (arquivo ou servidor/porta:caminho)");
            configuracao.conexao.database = *options.database;
            configuracao.conexao.databaseOrigin = "opção --database";
        }
        configuracao.conexao.checkPassword();
        return configuracao;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return std::nullopt;
    }
}

// Which database the run uses and where that came from, before its first statement.
void printDatabase(const banco::ConnectionSettings& conexao) {
    fmt::print(stderr, "Banco de dados: {}; origem: {}\n", conexao.describeDatabase(),
               conexao.databaseOrigin);
    std::fflush(stderr);
}

}  // namespace

int listCommand() {
    for (const auto& rotina : principal::catalogo()) {
        fmt::print("{}\t{}\t{}{}\n", rotina.nome, rotina.lePlanilha() ? "planilha" : "sem planilha",
                   rotina.descricao, rotina.disponivel() ? "" : " (ainda não disponível)");
    }
    return kExitOk;
}

int runCommand(const RunOptions& options) {
    if (options.passwordOnCommandLine) {
        std::cerr
            << "A senha não é aceita na linha de comando, onde outros usuários a veem; use password_file "
               "nas configurações (um arquivo que só o dono lê) ou a variável ISC_PASSWORD\n";
        return kExitUsage;
    }
    const auto* rotina = principal::encontraRotina(options.routine);
    if (!rotina) {
        std::cerr << "Rotina desconhecida: " << options.routine << " (conversor list mostra as rotinas)\n";
        return kExitUsage;
    }
    if (rotina->lePlanilha() && options.workbook.empty()) {
        std::cerr << "A rotina " << rotina->nome << " precisa do caminho de uma planilha\n";
        return kExitUsage;
    }
    if (!rotina->lePlanilha() && !options.workbook.empty()) {
        std::cerr << "A rotina " << rotina->nome << " não lê planilha\n";
        return kExitUsage;
    }
    auto configuracao = loadSettings(options);
    if (!configuracao) return kExitUsage;
    installSignalHandlers();
    printDatabase(configuracao->conexao);

    ConsoleDisplay display(stdout, stderr, platform::stderrIsTerminal());
    principal::TFPrincipal form(display, std::move(*configuracao));
    principal::FPrincipal = &form;
    form.FormCreate();

    display.startProgress();
    const auto resumo = form.Executa(*rotina, options.workbook, options.dryRun);
    display.finishProgress();
    printSummary(resumo);
    principal::FPrincipal = nullptr;
    if (resumo.sinal != 0) return exitCodeForSignal(resumo.sinal);
    return resumo.concluida ? kExitOk : kExitFailure;
}

}  // namespace cli
