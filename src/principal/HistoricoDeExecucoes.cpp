#include "principal/HistoricoDeExecucoes.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "platform/Platform.h"

namespace principal {

namespace {

std::string resultadoDoNome(const ResumoExecucao& resumo) {
    if (resumo.concluida) return "concluida";
    return resumo.sinal != 0 ? "interrompida" : "erro";  // asked to stop (Ctrl-C, "Cancelar"), or an error
}

}  // namespace

std::filesystem::path pastaDasExecucoes(const std::filesystem::path& arquivoDeConfiguracao) {
    std::error_code erro;
    auto arquivo = std::filesystem::absolute(arquivoDeConfiguracao, erro);
    if (erro) arquivo = arquivoDeConfiguracao;
    return arquivo.parent_path() / "execucoes";
}

std::filesystem::path guardaExecucao(const ResumoExecucao& resumo, const RelatorioExecucao& relatorio,
                                     const std::filesystem::path& pasta) {
    std::error_code erro;
    if (!std::filesystem::is_directory(pasta, erro)) {
        std::filesystem::create_directories(pasta, erro);
        if (erro)
            throw std::runtime_error("Não foi possível criar a pasta das execuções " + pasta.string() + ": " +
                                     erro.message());
        // The reports hold taxpayers' data: the folder is its owner's alone.
        std::filesystem::permissions(pasta, std::filesystem::perms::owner_all, erro);
    }
    // Another user who may write in the folder could put, remove or swap the reports there.
    if (platform::othersCanWriteIn(pasta))
        throw std::runtime_error("A pasta das execuções " + pasta.string() +
                                 " pode ser alterada por outros usuários; restrinja-a ao dono: chmod 700 " +
                                 pasta.string());
    const auto inicio = relatorio.inicio == std::chrono::system_clock::time_point{}
                            ? std::chrono::system_clock::now()
                            : relatorio.inicio;
    const std::tm t = platform::localTime(inicio);
    const std::string momento = fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", t.tm_year + 1900,
                                            t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const std::string resto = fmt::format("_{}{}_{}", relatorio.rotina.empty() ? "rotina" : relatorio.rotina,
                                          relatorio.simulacao ? "_simulacao" : "", resultadoDoNome(resumo));
    // Runs that start in the same second are numbered in their order: "..._14-03-22-2_cnae...".
    const auto ocupado = [&](const std::string& inicio) {
        for (std::filesystem::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro))
            if (it->path().filename().string().starts_with(inicio + "_")) return true;
        return false;
    };
    std::string marca = momento;
    int vez = 2;
    for (; ocupado(marca); ++vez) marca = fmt::format("{}-{}", momento, vez);
    // A name taken meanwhile (another run that ended in the same second) is never replaced.
    for (;; ++vez) {
        const auto arquivo = pasta / (marca + resto + ".csv");
        if (gravaRelatorioNovo(relatorio, arquivo)) return arquivo;
        marca = fmt::format("{}-{}", momento, vez);
    }
}

std::vector<ExecucaoGuardada> execucoesGuardadas(const std::filesystem::path& pasta) {
    static const std::regex kNome(
        R"(^(\d{4})-(\d{2})-(\d{2})_(\d{2})-(\d{2})-(\d{2})(?:-(\d{1,6}))?_(.+?)(_simulacao)?_(concluida|interrompida|erro)\.csv$)");
    std::vector<ExecucaoGuardada> guardadas;
    std::error_code erro;
    for (std::filesystem::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro)) {
        if (!it->is_regular_file(erro)) continue;
        const std::string nome = it->path().filename().string();
        std::smatch partes;
        if (!std::regex_match(nome, partes, kNome)) continue;
        ExecucaoGuardada guardada;
        guardada.arquivo = it->path();
        guardada.quando = fmt::format("{}/{}/{} {}:{}:{}", partes[3].str(), partes[2].str(), partes[1].str(),
                                      partes[4].str(), partes[5].str(), partes[6].str());
        guardada.ordem =
            nome.substr(0, 19) + fmt::format("{:09}", partes[7].matched ? std::stoi(partes[7].str()) : 1);
        guardada.rotina = partes[8].str();
        guardada.simulacao = partes[9].matched;
        const std::string resultado = partes[10].str();
        guardada.resultado = resultado == "concluida" ? "concluída" : resultado;
        guardadas.push_back(std::move(guardada));
    }
    std::sort(guardadas.begin(), guardadas.end(),
              [](const ExecucaoGuardada& a, const ExecucaoGuardada& b) { return a.ordem > b.ordem; });
    return guardadas;
}

}  // namespace principal
