#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "banco/DatabaseError.h"
#include "cli/Commands.h"
#include "cli/ConsoleDisplay.h"
#include "cli/Signals.h"
#include "platform/Interrupt.h"
#include "platform/Platform.h"
#include "principal/Relatorio.h"
#include "principal/TFPrincipal.h"

namespace cli {

namespace {

void printSummary(const principal::ResumoExecucao& resumo) {
    const double seconds = std::chrono::duration<double>(resumo.duracao).count();
    std::string result = resumo.concluida ? "concluída" : "interrompida por erro";
    if (resumo.sinal != 0) result = "interrompida " + principal::textoDoPedido(resumo.sinal);
    if (resumo.simulacao) result += " (simulação: nada foi gravado)";
    fmt::print(stderr, "{} {}\n", resumo.rotina, result);
    std::string counts = fmt::format("  linhas lidas: {}  {}: {}  ignoradas: {}  listadas: {}",
                                     resumo.linhasLidas, resumo.simulacao ? "seriam aplicadas" : "aplicadas",
                                     resumo.linhasAplicadas, resumo.linhasIgnoradas, resumo.linhasListadas);
    if (resumo.linhasPerdidas > 0) counts += fmt::format("  perdidas: {}", resumo.linhasPerdidas);
    if (resumo.linhasDesfeitas > 0) counts += fmt::format("  desfeitas: {}", resumo.linhasDesfeitas);
    fmt::print(stderr, "{}  instruções: {}  tempo: {:.2f} s\n", counts, resumo.instrucoes, seconds);
    if (!resumo.simulacao && resumo.ultimaConfirmada > 0)
        fmt::print(stderr, "  gravadas até a linha {}\n", resumo.ultimaConfirmada);
    const auto& passo = resumo.antesDasLinhas;
    if (passo.executado)
        fmt::print(stderr, "  antes das linhas: {} ({} linhas alteradas, {})\n", passo.descricao,
                   passo.linhasAlteradas,
                   passo.situacao == principal::Situacao::Aplicada ? "gravado"
                   : resumo.simulacao && passo.situacao == principal::Situacao::SeriaAplicada
                       ? "simulação: desfeito"
                       : std::string(principal::nomeSituacao(passo.situacao)));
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

// The report file and the rows asked for, checked before anything runs.
bool checkReportAndRows(const principal::Rotina& rotina, const RunOptions& options) {
    if (!options.report.empty()) {
        if (const std::string refusal = principal::recusaDoRelatorio(options.report); !refusal.empty()) {
            std::cerr << refusal << '\n';
            return false;
        }
        std::error_code error;
        if (!options.workbook.empty() &&
            std::filesystem::equivalent(options.report, options.workbook, error)) {
            std::cerr << "--report: o relatório não pode ser gravado sobre a planilha lida\n";
            return false;
        }
    }
    principal::OpcoesExecucao opcoes;
    opcoes.simulacao = options.dryRun;
    opcoes.deLinha = options.fromRow;
    opcoes.ateLinha = options.toRow;
    if (std::string refusal = principal::recusaDasLinhas(rotina, opcoes); !refusal.empty()) {
        std::cerr << refusal << '\n';
        return false;
    }
    return true;
}

// An argument as a POSIX shell reads it back: plain, or in single quotes.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789_./:=@%+-") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command that runs the routine again on the same database, from `fromRow` (0: from its start).
// A slice that was not walked to its end keeps its last row; the rest after a slice has none.
std::string continueCommand(const principal::Rotina& rotina, const RunOptions& options, int fromRow) {
    std::string command = "conversor run " + shellWord(std::string(rotina.nome));
    if (!options.workbook.empty()) command += " " + shellWord(options.workbook);
    if (fromRow > 0) command += " --from-row " + std::to_string(fromRow);
    if (options.toRow > 0 && fromRow <= options.toRow)
        command += " --to-row " + std::to_string(options.toRow);
    if (options.database) command += " --database " + shellWord(*options.database);
    if (!options.configFile.empty()) command += " --config " + shellWord(options.configFile);
    return command;
}

// Where a stopped run (or a slice) left the database and the command that goes on from there.
void printResume(const principal::Rotina& rotina, const principal::ResumoExecucao& resumo,
                 const RunOptions& options) {
    const auto& retomada = resumo.retomada;
    if (resumo.simulacao ||
        (retomada.ultimaGravada == 0 && retomada.continuaDe == 0 && retomada.motivo.empty()))
        return;
    const bool rows = rotina.lePlanilha();
    const auto& passo = resumo.antesDasLinhas;
    if (passo.executado && passo.situacao == principal::Situacao::Aplicada)
        fmt::print(stderr, "Gravado antes das linhas: {} ({} linhas alteradas)\n", passo.descricao,
                   passo.linhasAlteradas);
    if (retomada.ultimaGravada > 0) {
        fmt::print(stderr, "{} {}\n",
                   rows ? "Última linha gravada:" : "Último item gravado:", retomada.ultimaGravada);
    } else if (passo.executado && passo.situacao == principal::Situacao::Aplicada) {
        fmt::print(stderr, "Nenhuma linha da planilha foi gravada\n");
    } else {
        fmt::print(stderr, "{}\n", rows ? "Nenhuma linha foi gravada" : "Nenhum item foi gravado");
    }
    if (!retomada.motivo.empty()) fmt::print(stderr, "{}\n", retomada.motivo);
    if (retomada.continuaDe == 0) return;
    if (retomada.continuaDe > rotina.linhas.primeira) {
        fmt::print(stderr, "Para continuar: {}\n", continueCommand(rotina, options, retomada.continuaDe));
    } else {
        fmt::print(stderr, "Para executar de novo: {}\n", continueCommand(rotina, options, 0));
    }
}

// Writes the report of the run, when one was asked for; false when it could not be written.
bool writeReport(const principal::TFPrincipal& form, const RunOptions& options) {
    if (options.report.empty()) return true;
    try {
        principal::gravaRelatorio(form.UltimoRelatorio(), options.report);
        fmt::print(stderr, "Relatório gravado: {}\n", options.report);
        return true;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return false;
    }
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
    if (!checkReportAndRows(*rotina, options)) return kExitUsage;
    auto configuracao = loadSettings(options);
    if (!configuracao) return kExitUsage;
    instalaTratadorDeSinais();
    printDatabase(configuracao->conexao);

    ConsoleDisplay display(stdout, stderr, platform::stderrIsTerminal());
    principal::TFPrincipal form(display, std::move(*configuracao));
    principal::FPrincipal = &form;
    form.FormCreate();

    principal::OpcoesExecucao opcoes;
    opcoes.simulacao = options.dryRun;
    opcoes.deLinha = options.fromRow;
    opcoes.ateLinha = options.toRow;
    display.startProgress();
    const auto resumo = form.Executa(*rotina, options.workbook, opcoes);
    display.finishProgress();
    printSummary(resumo);
    printResume(*rotina, resumo, options);
    const bool reportWritten = writeReport(form, options);
    principal::FPrincipal = nullptr;
    if (resumo.sinal != 0) return codigoDeSaidaDoSinal(resumo.sinal);
    return resumo.concluida && reportWritten ? kExitOk : kExitFailure;
}

}  // namespace cli
