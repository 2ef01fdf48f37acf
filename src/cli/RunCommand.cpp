#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "banco/DatabaseError.h"
#include "cli/Commands.h"
#include "cli/ConsoleDisplay.h"
#include "platform/Platform.h"
#include "principal/TFPrincipal.h"

namespace cli {

namespace {

// The settings file: --config (which must exist), else the form's default when it exists.
std::filesystem::path settingsFile(const std::string& explicitFile) {
    if (!explicitFile.empty()) return explicitFile;
    auto standard = principal::ConfiguracaoForm::arquivoPadrao();
    return std::filesystem::exists(standard) ? standard : std::filesystem::path();
}

void printSummary(const principal::ResumoExecucao& resumo) {
    const double seconds = std::chrono::duration<double>(resumo.duracao).count();
    std::string result = resumo.concluida ? "concluída" : "interrompida por erro";
    if (resumo.simulacao) result += " (simulação: nada foi gravado)";
    fmt::print(stderr, "{} {}\n", resumo.rotina, result);
    fmt::print(
        stderr,
        "  linhas lidas: {}  aplicadas: {}  ignoradas: {}  listadas: {}  instruções: {}  tempo: {:.2f} s\n",
        resumo.linhasLidas, resumo.linhasAplicadas, resumo.linhasIgnoradas, resumo.linhasListadas,
        resumo.instrucoes, seconds);
}

std::optional<principal::ConfiguracaoForm> loadSettings(const RunOptions& options) {
    principal::ConfiguracaoForm configuracao;
    try {
        const auto file = settingsFile(options.configFile);
        if (!file.empty()) configuracao = principal::ConfiguracaoForm::carrega(file);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return std::nullopt;
    }
    if (!options.database.empty()) configuracao.conexao.database = options.database;
    return configuracao;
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

    ConsoleDisplay display(stdout, stderr, platform::stderrIsTerminal());
    principal::TFPrincipal form(display, std::move(*configuracao));
    principal::FPrincipal = &form;
    form.FormCreate();

    display.startProgress();
    const auto resumo = form.Executa(*rotina, options.workbook, options.dryRun);
    display.finishProgress();
    printSummary(resumo);
    principal::FPrincipal = nullptr;
    return resumo.concluida ? kExitOk : kExitFailure;
}

}  // namespace cli
