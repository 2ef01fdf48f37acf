#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "banco/DatabaseError.h"
#include "cli/Commands.h"
#include "cli/ConsoleDisplay.h"
#include "cli/Signals.h"
#include "platform/Interrupt.h"
#include "platform/Platform.h"
#include "principal/Diario.h"
#include "principal/HistoricoDeExecucoes.h"
#include "principal/OutrasExecucoes.h"
#include "principal/Relatorio.h"
#include "principal/TFPrincipal.h"
#include "principal/TextoDaExecucao.h"

namespace cli {

namespace {

// The outcome, the counts and up to where the work is committed, as the form shows them too.
void printSummary(const principal::ResumoExecucao& resumo, const principal::RelatorioExecucao& relatorio) {
    const auto texto = principal::textoDoResumo(resumo, relatorio);
    fmt::print(stderr, "{}\n", texto.resultado);
    for (const auto& detalhe : texto.detalhes) fmt::print(stderr, "  {}\n", detalhe);
    // A dry run goes on past the rows that fail: each is said with its cell and error (a real run
    // said its one when it stopped).
    if (!resumo.simulacao) return;
    constexpr std::size_t kMostradas = 100;
    std::size_t falhas = 0;
    for (const auto& registro : relatorio.registros) {
        if (registro.numero == 0 || registro.situacao != principal::Situacao::Falhou) continue;
        if (++falhas > kMostradas) continue;
        if (falhas == 1) fmt::print(stderr, "Linhas que falhariam:\n");
        std::string mensagem = registro.mensagem;
        for (std::size_t quebra = mensagem.find('\n'); quebra != std::string::npos;
             quebra = mensagem.find('\n', quebra + 1))
            mensagem.insert(quebra + 1, "    ");
        fmt::print(stderr, "  {}\n", mensagem);
    }
    if (falhas > kMostradas)
        fmt::print(stderr, "  ... e mais {} (o relatório da execução traz todas)\n", falhas - kMostradas);
}

}  // namespace

std::optional<principal::ConfiguracaoForm> loadSettings(const std::string& configFile,
                                                        const std::optional<std::string>& database) {
    try {
        auto configuracao = principal::ConfiguracaoForm::carregaPadrao(configFile);
        if (database) {
            if (database->empty())
                throw banco::SettingsError(
                    "--database vazio: indique o banco (arquivo ou servidor/porta:caminho)");
            configuracao.conexao.database = *database;
            configuracao.conexao.databaseOrigin = "opção --database";
        }
        configuracao.conexao.checkPassword();
        return configuracao;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return std::nullopt;
    }
}

namespace {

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

// A path as the run read it, from any folder.
std::string absolutePath(const std::filesystem::path& path) {
    std::error_code error;
    const auto absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
    return error ? std::filesystem::absolute(path).string() : absolute.string();
}

// What the printed command needs to reach the same database from any folder: the settings file
// the run read (`settingsFile`, empty when none), else the database itself; a file database and
// the workbook by their absolute paths (the database also beside the file when the file names it by
// a relative one).
struct ContinueTarget {
    std::filesystem::path settingsFile;
    banco::ConnectionSettings connection;
};

// The command that runs the routine again on the same database, from `fromRow` (0: from its start).
// A slice that was not walked to its end keeps its last row; the rest after a slice has none.
std::string continueCommand(const principal::Rotina& rotina, const RunOptions& options,
                            const ContinueTarget& target, int fromRow) {
    std::string command = "conversor run " + shellWord(std::string(rotina.nome));
    if (!options.workbook.empty()) command += " " + shellWord(absolutePath(options.workbook));
    if (fromRow > 0) command += " --from-row " + std::to_string(fromRow);
    if (options.toRow > 0 && fromRow <= options.toRow)
        command += " --to-row " + std::to_string(options.toRow);
    const auto& connection = target.connection;
    // A file database the settings name by a relative path is found from the folder of the run.
    const bool relativeFile =
        !connection.isRemote() && !std::filesystem::path(connection.database).is_absolute();
    if (options.database || target.settingsFile.empty() || relativeFile)
        command += " --database " +
                   shellWord(connection.isRemote() ? connection.database : absolutePath(connection.database));
    if (!target.settingsFile.empty()) command += " --config " + shellWord(absolutePath(target.settingsFile));
    if (options.noHistory) command += " --sem-historico";
    return command;
}

// Where a stopped run (or a slice) left the database and the command that goes on from there.
void printResume(const principal::Rotina& rotina, const principal::ResumoExecucao& resumo,
                 const RunOptions& options, const ContinueTarget& target) {
    const auto texto = principal::textoDaRetomada(rotina, resumo);
    for (const auto& linha : texto.linhas) fmt::print(stderr, "{}\n", linha);
    if (texto.continuaDe == 0) return;
    if (texto.desdeOInicio()) {
        fmt::print(stderr, "Para executar de novo: {}\n", continueCommand(rotina, options, target, 0));
    } else {
        fmt::print(stderr, "Para continuar: {}\n",
                   continueCommand(rotina, options, target, texto.continuaDe));
    }
}

// False, said on stderr, when another process of this tool is attached to the database and the
// options do not say to go on: two runs at once would apply the same rows twice.
bool checkAnotherRun(banco::Conexao& conexao, const RunOptions& options) {
    std::vector<principal::OutraExecucao> outras;
    try {
        outras = principal::outrasExecucoes(conexao);
    } catch (const std::exception& error) {
        fmt::print(stderr, "Não foi possível ver se outra execução está ligada ao banco: {}\n", error.what());
        return true;
    }
    if (outras.empty()) return true;
    fmt::print(stderr, "{}\n", principal::textoDasOutrasExecucoes(outras));
    if (options.evenWithAnotherRun) {
        fmt::print(stderr, "A execução continua assim mesmo (--mesmo-com-outra-execucao)\n");
        return true;
    }
    fmt::print(stderr,
               "Nada foi executado: duas execuções ao mesmo tempo podem aplicar as mesmas linhas duas vezes. "
               "Espere a outra terminar, ou use --mesmo-com-outra-execucao para executar assim mesmo\n");
    return false;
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

// Keeps the run's report in execucoes/ beside the settings file, unless told not to. A report
// that cannot be kept is said; the run's outcome stays what it was.
void keepHistory(const principal::ResumoExecucao& resumo, const principal::RelatorioExecucao& relatorio,
                 const std::filesystem::path& settingsFile, const std::filesystem::path& announced,
                 std::size_t runsKept) {
    try {
        const auto kept = principal::guardaExecucao(
            resumo, relatorio, principal::pastaDasExecucoes(settingsFile), announced, runsKept);
        fmt::print(stderr, "Execução guardada: {}\n", kept.string());
    } catch (const std::exception& error) {
        fmt::print(stderr, "A execução não foi guardada: {}\n", error.what());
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
    auto configuracao = loadSettings(options.configFile, options.database);
    if (!configuracao) return kExitUsage;
    instalaTratadorDeSinais();
    printDatabase(configuracao->conexao);
    const bool keep = configuracao->guardaExecucoes && !options.noHistory;
    const std::filesystem::path settingsFile =
        configuracao->arquivo.empty() ? principal::ConfiguracaoForm::arquivoPadrao() : configuracao->arquivo;

    const ContinueTarget continueTarget{configuracao->arquivo, configuracao->conexao};

    ConsoleDisplay display(stdout, stderr, platform::stderrIsTerminal());
    principal::TFPrincipal form(display, std::move(*configuracao));
    principal::FPrincipal = &form;
    form.FormCreate();
    if (!checkAnotherRun(form.Conexao, options)) {
        principal::FPrincipal = nullptr;
        return kExitUsage;
    }

    principal::OpcoesExecucao opcoes;
    opcoes.simulacao = options.dryRun;
    opcoes.deLinha = options.fromRow;
    opcoes.ateLinha = options.toRow;
    // The run's entry in execucoes/ is there from its start: a run killed outright leaves it.
    principal::ExecucaoAnunciada announced;
    if (keep) {
        try {
            announced = principal::ExecucaoAnunciada(principal::anunciaExecucao(
                principal::pastaDasExecucoes(settingsFile), std::string(rotina->nome), options.dryRun,
                form.configuracao().conexao.describeDatabase(), options.workbook));
            display.execucaoAnunciada = &announced;
        } catch (const std::exception&) {
            // Said at the end, when the report cannot be kept either.
        }
    }
    if (!announced.arquivo().empty()) opcoes.diario = principal::diarioDaExecucao(announced.arquivo());
    display.startProgress();
    const auto resumo = form.Executa(*rotina, options.workbook, opcoes);
    display.finishProgress();
    printSummary(resumo, form.UltimoRelatorio());
    printResume(*rotina, resumo, options, continueTarget);
    const bool reportWritten = writeReport(form, options);
    if (keep)
        keepHistory(resumo, form.UltimoRelatorio(), settingsFile, announced.arquivo(),
                    form.configuracao().execucoesMantidas);
    principal::FPrincipal = nullptr;
    if (resumo.sinal != 0) return codigoDeSaidaDoSinal(resumo.sinal);
    // A dry run that went on past rows that would fail ends with an error too.
    return resumo.concluida && resumo.linhasComErro == 0 && reportWritten ? kExitOk : kExitFailure;
}

}  // namespace cli
