/*
 * Keeps a record on disk of each run, with the folder itself as the only shared state.
 * anunciaExecucao writes an entry before the work starts, atualizaExecucaoAnunciada rewrites it as
 * rows are committed, and guardaExecucao finally puts a CSV report, a text summary and the run's
 * journal in its place. execucoesGuardadas rebuilds the list from the file names alone, adding
 * what leResumo finds in the text files. The names and the "Chave: valor" prefixes are therefore a
 * format shared by writers and readers, and a change on one side must be made on the other.
 */
#include "principal/HistoricoDeExecucoes.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "platform/Platform.h"
#include "principal/Diario.h"
#include "principal/TextoDaExecucao.h"

namespace principal {

namespace {

// Gives the last part of the report's name, which must stay one of the three words kNome accepts,
// or the report drops out of the list. A completed run is "concluida" even when a signal is set,
// because that test comes first.
std::string resultadoDoNome(const ResumoExecucao& resumo) {
    if (resumo.concluida) return "concluida";
    return resumo.sinal != 0 ? "interrompida" : "erro";  // asked to stop (Ctrl-C, "Cancelar"), or an error
}

// Another user who may write in the folder could put, remove or swap the reports there.
void confereDono(const std::filesystem::path& pasta) {
    if (platform::othersCanWriteIn(pasta))
        throw std::runtime_error("A pasta das execuções " + pasta.string() +
                                 " pode ser alterada por outros usuários; restrinja-a ao dono: chmod 700 " +
                                 pasta.string());
}

// An existing folder keeps its permissions; only one created here is narrowed to its owner.
void criaPasta(const std::filesystem::path& pasta) {
    std::error_code erro;
    if (!std::filesystem::is_directory(pasta, erro)) {
        std::filesystem::create_directories(pasta, erro);
        if (erro)
            throw std::runtime_error("Não foi possível criar a pasta das execuções " + pasta.string() + ": " +
                                     erro.message());
        // The reports hold taxpayers' data: the folder is its owner's alone.
        std::filesystem::permissions(pasta, std::filesystem::perms::owner_all, erro);
    }
    // Checked for old and new folders alike. A failure to narrow the permissions above is not
    // reported there, so this is what stops a run from using a folder others can write in.
    confereDono(pasta);
}

// "2025-05-12_14-03-22": when the run started, as the kept files' names start; numbered ("-2")
// when another run of the same second took it.
std::string marcaLivre(const std::filesystem::path& pasta, std::chrono::system_clock::time_point inicio) {
    // std::tm counts years from 1900 and months from 0: 125 and 4 become "2025" and "05". The zero
    // padding keeps the mark at 19 characters, a width other functions here cut by.
    const std::tm t = platform::localTime(inicio);
    const std::string momento = fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", t.tm_year + 1900,
                                            t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::error_code erro;
    // The "_" ends the comparison at the whole mark: "..._14-03-22" is not taken by a file that
    // starts "..._14-03-22-2_". Files of any kind count, entries and summaries as well as reports.
    // A folder that cannot be listed makes the mark count as free.
    const auto ocupado = [&](const std::string& marca) {
        for (std::filesystem::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro))
            if (it->path().filename().string().starts_with(marca + "_")) return true;
        return false;
    };
    std::string marca = momento;
    for (int vez = 2; ocupado(marca); ++vez) marca = fmt::format("{}-{}", momento, vez);
    return marca;
}

std::string quando(std::chrono::system_clock::time_point momento) {
    // A moment never set gives an empty text instead of the date of the epoch.
    if (momento == std::chrono::system_clock::time_point{}) return {};
    const std::tm t = platform::localTime(momento);
    return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                       t.tm_hour, t.tm_min, t.tm_sec);
}

// A file its owner alone reads, with `texto`.
void gravaPrivado(const std::filesystem::path& arquivo, const std::string& texto) {
    {
        // Created empty first and closed, so that the text is written only after makePrivate has
        // run on the file.
        std::ofstream criado(arquivo, std::ios::binary | std::ios::trunc);
        if (!criado) throw std::runtime_error("Não foi possível gravar " + arquivo.string());
    }
    platform::makePrivate(arquivo);
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    saida.write(texto.data(), static_cast<std::streamsize>(texto.size()));
    saida.close();
    // This one check covers the second opening, the write and the close, since a failure in any of
    // them leaves the stream in a failed state.
    if (!saida) throw std::runtime_error("Não foi possível gravar " + arquivo.string());
}

// The summary kept beside a report, and the entry of a run under way: "Chave: valor" lines.
constexpr std::string_view kBanco = "Banco de dados: ";
constexpr std::string_view kPlanilha = "Planilha: ";
constexpr std::string_view kContagens = "Contagens: ";
constexpr std::string_view kGravadas = "Gravadas até a linha ";

// Fills only the fields whose prefix is found; a missing or unreadable file leaves the defaults.
// With "Gravadas até a linha 120", gravadasAte becomes 120.
void leResumo(const std::filesystem::path& arquivo, ExecucaoGuardada& guardada) {
    std::ifstream entrada(arquivo, std::ios::binary);
    for (std::string linha; std::getline(entrada, linha);) {
        if (linha.starts_with(kGravadas)) guardada.gravadasAte = std::atoi(linha.c_str() + kGravadas.size());
        for (auto [prefixo, campo] :
             {std::pair{kBanco, &guardada.banco}, std::pair{kPlanilha, &guardada.planilha},
              std::pair{kContagens, &guardada.contagens}})
            if (linha.starts_with(prefixo)) *campo = linha.substr(prefixo.size());
    }
}

}  // namespace

// The name carries the mark that guardaExecucao later takes over, as in
// "2025-05-12_14-03-22_cnae_simulacao_andamento.txt". An empty routine is named "rotina", because
// kAndamento needs at least one character there.
std::filesystem::path anunciaExecucao(const std::filesystem::path& pasta, const std::string& rotina,
                                      bool simulacao, const std::string& banco, const std::string& planilha) {
    criaPasta(pasta);
    const auto agora = std::chrono::system_clock::now();
    const auto arquivo =
        pasta / fmt::format("{}_{}{}_andamento.txt", marcaLivre(pasta, agora),
                            rotina.empty() ? "rotina" : rotina, simulacao ? "_simulacao" : "");
    std::string texto = "Rotina: " + rotina + "\n";
    texto += std::string("Simulação: ") + (simulacao ? "sim" : "não") + "\n";
    texto += std::string(kBanco) + banco + "\n";
    if (!planilha.empty()) texto += std::string(kPlanilha) + planilha + "\n";
    texto += "Início: " + quando(agora) + "\n";
    texto +=
        "Resultado: não terminou (a execução está em andamento, ou o programa foi encerrado sem "
        "concluí-la)\n";
    gravaPrivado(arquivo, texto);
    return arquivo;
}

void atualizaExecucaoAnunciada(const std::filesystem::path& anunciada, int ultimaGravada) {
    // Nothing was announced, or nothing is committed yet: the entry needs no such line.
    if (anunciada.empty() || ultimaGravada <= 0) return;
    try {
        std::ifstream entrada(anunciada, std::ios::binary);
        std::string texto;
        // Copies every line but the previous count, so the entry holds one count however often it
        // is updated.
        for (std::string linha; std::getline(entrada, linha);)
            if (!linha.starts_with(kGravadas)) texto += linha + "\n";
        entrada.close();
        texto += std::string(kGravadas) + std::to_string(ultimaGravada) + "\n";
        // Put in its place whole: a run killed meanwhile leaves the entry as it was.
        const auto novo = std::filesystem::path(anunciada).concat(".novo");
        // A leftover ".novo" file never shows as a run, since kAndamento wants the name to end in
        // ".txt".
        gravaPrivado(novo, texto);
        std::filesystem::rename(novo, anunciada);
    } catch (const std::exception&) {
    }
}

void ExecucaoAnunciada::gravadasAte(int ultimaGravada) {
    // Only a higher count rewrites the file: after 200, a call with 200 or 150 returns without
    // touching the disk.
    if (ultimaGravada <= ate_) return;
    atualizaExecucaoAnunciada(arquivo_, ultimaGravada);
    ate_ = ultimaGravada;
}

std::filesystem::path pastaDasExecucoes(const std::filesystem::path& arquivoDeConfiguracao) {
    std::error_code erro;
    // Made absolute first, since a bare "conversor.ini" has no parent path. If that fails, the
    // path is used as given.
    auto arquivo = std::filesystem::absolute(arquivoDeConfiguracao, erro);
    if (erro) arquivo = arquivoDeConfiguracao;
    return arquivo.parent_path() / "execucoes";
}

std::filesystem::path guardaExecucao(const ResumoExecucao& resumo, const RelatorioExecucao& relatorio,
                                     const std::filesystem::path& pasta,
                                     const std::filesystem::path& anunciada, std::size_t manter) {
    criaPasta(pasta);
    // A report without a start time is named by the present moment; its summary still shows
    // "Início:" empty.
    const auto inicio = relatorio.inicio == std::chrono::system_clock::time_point{}
                            ? std::chrono::system_clock::now()
                            : relatorio.inicio;
    const std::string resto = fmt::format("_{}{}_{}", relatorio.rotina.empty() ? "rotina" : relatorio.rotina,
                                          relatorio.simulacao ? "_simulacao" : "", resultadoDoNome(resumo));
    // Runs that start in the same second are numbered in their order: "..._14-03-22-2_cnae...";
    // the run's own entry already holds its number.
    static const std::regex kMarca(R"(^(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(?:-\d{1,6})?)_)");
    std::smatch marcaAnunciada;
    const std::string nomeAnunciado = anunciada.filename().string();
    // The entry "2025-05-12_14-03-22-2_cnae_andamento.txt" gives "2025-05-12_14-03-22-2". Asking
    // marcaLivre here would find that same entry and hand out a further number. An empty
    // `anunciada` matches nothing and does go to marcaLivre.
    std::string marca = std::regex_search(nomeAnunciado, marcaAnunciada, kMarca) ? marcaAnunciada[1].str()
                                                                                 : marcaLivre(pasta, inicio);
    // A name taken meanwhile (another run that ended in the same second) is never replaced.
    const std::string momento = marca.substr(0, 19);
    std::filesystem::path arquivo;
    for (int vez = 2;; ++vez) {
        arquivo = pasta / (marca + resto + ".csv");
        if (gravaRelatorioNovo(relatorio, arquivo)) break;
        // Built from the 19 characters without a number, so numbers never pile up: a taken
        // "...-22-2" is tried again as "...-22-2", then as "...-22-3", not "...-22-2-3".
        marca = fmt::format("{}-{}", momento, vez);
    }

    // Its summary, for the list of kept runs.
    const auto texto = textoDoResumo(resumo, relatorio);
    std::string resumoEmTexto = "Rotina: " + relatorio.rotina + "\n";
    resumoEmTexto += std::string("Simulação: ") + (relatorio.simulacao ? "sim" : "não") + "\n";
    resumoEmTexto += std::string(kBanco) + relatorio.banco + "\n";
    if (!relatorio.planilha.empty())
        resumoEmTexto += std::string(kPlanilha) + relatorio.planilha.string() + "\n";
    resumoEmTexto += "Início: " + quando(relatorio.inicio) + "\n";
    resumoEmTexto += "Fim: " + quando(relatorio.fim) + "\n";
    resumoEmTexto += "Resultado: " + texto.resultado + (resumo.erro.empty() ? "" : ": " + resumo.erro) + "\n";
    // Only the first detail gets the prefix that leResumo looks for; the others follow as plain
    // lines for whoever opens the file.
    if (!texto.detalhes.empty()) resumoEmTexto += std::string(kContagens) + texto.detalhes.front() + "\n";
    for (std::size_t i = 1; i < texto.detalhes.size(); ++i) resumoEmTexto += texto.detalhes[i] + "\n";
    std::error_code erro;
    try {
        gravaPrivado(std::filesystem::path(arquivo).replace_extension(".txt"), resumoEmTexto);
    } catch (const std::exception&) {
        // The report is kept; the list shows the run without its summary.
    }
    // The run's journal goes with its report.
    if (!anunciada.empty()) {
        const auto diario = diarioDaExecucao(anunciada);
        // Starts true so that a run with no journal still has its entry removed.
        bool movido = true;
        try {
            if (std::filesystem::exists(diario, erro))
                movido = platform::moveIfAbsent(diario, diarioDaExecucao(arquivo));
        } catch (const std::exception&) {
            movido = false;
        }
        // Not moved: the run's entry stays with its journal, which the undo reads from there.
        if (movido) std::filesystem::remove(anunciada, erro);
    }

    // The oldest runs go, beyond the number kept.
    const auto guardadas = execucoesGuardadas(pasta);
    // The list is newest first, so the runs to drop are at its end: with 502 runs and `manter`
    // 500, indexes 500 and 501 go. A `manter` of 0 still keeps the newest. Unfinished entries
    // count as runs too.
    for (std::size_t i = std::max<std::size_t>(manter, 1); i < guardadas.size(); ++i) {
        std::filesystem::remove(guardadas[i].arquivo, erro);
        // For an unfinished entry this is the file just removed; removing a file that is not there
        // is no error.
        std::filesystem::remove(std::filesystem::path(guardadas[i].arquivo).replace_extension(".txt"), erro);
        std::filesystem::remove(diarioDaExecucao(guardadas[i].arquivo), erro);
    }
    return arquivo;
}

std::vector<ExecucaoGuardada> execucoesGuardadas(const std::filesystem::path& pasta) {
    // Both patterns number their groups alike, so the code below reads either match: 1 to 6 the
    // date and time, 7 the number, 8 the routine, 9 the dry run, 10 the outcome. The routine is
    // matched lazily, or it would swallow "_simulacao". Six digits at most keep std::stoi within
    // range.
    static const std::regex kNome(
        R"(^(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})(?:-(\d{1,6}))?_(.+?)(_simulacao)?_(concluida|interrompida|erro)\.csv$)");
    // The entry of a run that has not ended (or never will: killed outright).
    static const std::regex kAndamento(
        R"(^(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})(?:-(\d{1,6}))?_(.+?)(_simulacao)?_(andamento)\.txt$)");
    std::vector<ExecucaoGuardada> guardadas;
    std::error_code erro;
    // A folder that does not exist sets `erro` and gives an empty list, with no exception.
    for (std::filesystem::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
        if (!it->is_regular_file(erro)) continue;
        const std::string nome = it->path().filename().string();
        std::smatch partes;
        if (!std::regex_match(nome, partes, kNome) && !std::regex_match(nome, partes, kAndamento)) continue;
        ExecucaoGuardada guardada;
        guardada.arquivo = it->path();
        guardada.quando = fmt::format("{}/{}/{} {}:{}:{}", partes[3].str(), partes[2].str(), partes[1].str(),
                                      partes[4].str(), partes[5].str(), partes[6].str());
        // Padded so that text order is number order: "-10" becomes 000000010 and sorts after "-2",
        // 000000002. A name without a number counts as 1, the first run of its second.
        guardada.ordem =
            nome.substr(0, 19) + fmt::format("{:09}", partes[7].matched ? std::stoi(partes[7].str()) : 1);
        guardada.rotina = partes[8].str();
        guardada.simulacao = partes[9].matched;
        const std::string resultado = partes[10].str();
        guardada.resultado = resultado == "concluida"   ? "concluída"
                             : resultado == "andamento" ? "não terminou"
                                                        : resultado;
        // For a report this is the summary beside it; for an unfinished run it is the entry
        // itself, which is where gravadasAte comes from.
        leResumo(std::filesystem::path(guardada.arquivo).replace_extension(".txt"), guardada);
        guardadas.push_back(std::move(guardada));
    }
    // Comparing as text is enough, since `ordem` has a fixed width and runs from the year down to
    // the number.
    std::sort(guardadas.begin(), guardadas.end(),
              [](const ExecucaoGuardada& a, const ExecucaoGuardada& b) { return a.ordem > b.ordem; });
    return guardadas;
}

}  // namespace principal
