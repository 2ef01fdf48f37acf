#include "cli/LinhaDeComando.h"

#include <Versao.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "funcoes/Closest.h"
#include "funcoes/Utf8.h"
#include "principal/Catalogo.h"

namespace cli {

namespace {

constexpr std::size_t kMaiorNumeroDeLinha = 999999999;

// A text the user typed, whole when short, cut when not (a value can be thousands of characters).
std::string encurta(const std::string& texto) {
    constexpr std::size_t kMaximo = 24;
    if (texto.size() <= kMaximo) return texto;
    return std::string(utf8::prefixBytes(texto, kMaximo)) + "... (" + std::to_string(texto.size()) +
           " caracteres)";
}

std::string sugestao(const std::string& digitado, const std::vector<std::string>& nomes) {
    const std::string proximo = funcoes::closestName(digitado, nomes);
    return proximo.empty() ? "" : "; você quis dizer " + proximo + "?";
}

// The help labels and group names; option groups are named when each option is made, so the
// formatter translates them as it prints them.
class FormatadorEmPortugues : public CLI::Formatter {
  public:
    FormatadorEmPortugues() {
        label("Usage", "Uso");
        label("OPTIONS", "OPÇÕES");
        label("SUBCOMMAND", "COMANDO");
        label("SUBCOMMANDS", "COMANDOS");
        label("Positionals", "Argumentos");
        label("Options", "Opções");
        label("Subcommands", "Comandos");
        label("REQUIRED", "(obrigatório)");
        label("TEXT", "TEXTO");
        label("INT", "N");
        label("Needs", "Precisa de");
        label("Excludes", "Exclui");
        // The arguments' names as the help and the errors show them.
        label("ROUTINE", "ROTINA");
        label("WORKBOOK", "PLANILHA");
        label("PATH", "ARQUIVO");
        column_width(24);
    }
    std::string make_option_name(const CLI::Option* opcao, bool posicional) const override {
        const std::string nome = CLI::Formatter::make_option_name(opcao, posicional);
        return posicional ? get_label(nome) : nome;
    }
    std::string make_group(std::string grupo, bool posicionais,
                           std::vector<const CLI::Option*> opcoes) const override {
        return CLI::Formatter::make_group(get_label(grupo), posicionais, std::move(opcoes));
    }
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode modo) const override {
        std::string texto = CLI::Formatter::make_subcommands(app, modo);
        const std::string grupo = "\nSubcommands:\n";
        if (const auto onde = texto.find(grupo); onde != std::string::npos)
            texto.replace(onde, grupo.size(), "\n" + get_label("Subcommands") + ":\n");
        return texto;
    }
};

// The subcommand the error happened in (the last one chosen), for its help and its options.
const CLI::App* comandoEscolhido(const CLI::App* app) {
    const CLI::App* atual = app;
    for (;;) {
        const auto escolhidos = atual->get_subcommands();
        if (escolhidos.empty()) return atual;
        atual = escolhidos.back();
    }
}

std::string caminho(const CLI::App* comando) {
    std::string texto = comando->get_name();
    for (const CLI::App* pai = comando->get_parent(); pai; pai = pai->get_parent())
        texto = pai->get_name() + " " + texto;
    return texto;
}

// The options a user may type in a command ("--database"), the refused hidden ones left out.
std::vector<std::string> opcoesDe(const CLI::App* comando) {
    std::vector<std::string> nomes;
    for (const CLI::Option* opcao : comando->get_options()) {
        if (opcao->get_group().empty() || opcao->get_positional()) continue;
        for (const auto& longo : opcao->get_lnames()) nomes.push_back("--" + longo);
        for (const auto& curtoNome : opcao->get_snames()) nomes.push_back("-" + curtoNome);
    }
    return nomes;
}

std::vector<std::string> subcomandosDe(const CLI::App* app) {
    std::vector<std::string> nomes;
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; }))
        nomes.push_back(sub->get_name());
    return nomes;
}

// Arguments nobody expected: a mistyped option or command, or one word too many.
std::string argumentosAMais(const CLI::App* app, const CLI::App* comando) {
    const auto sobras = app->remaining(true);
    const auto eOpcao = [](const std::string& s) { return s.size() > 1 && s[0] == '-'; };
    const bool haOpcao = std::any_of(sobras.begin(), sobras.end(), eOpcao);
    std::vector<std::string> linhas;
    for (const auto& sobra : sobras) {
        if (eOpcao(sobra)) {
            const std::string nome = sobra.substr(0, sobra.find('='));
            linhas.push_back("Opção desconhecida: " + encurta(nome) + sugestao(nome, opcoesDe(comando)));
        } else if (haOpcao) {
            continue;  // most likely the value of the unknown option, which says it all
        } else if (comando == app) {
            linhas.push_back("Comando desconhecido: " + encurta(sobra) + sugestao(sobra, subcomandosDe(app)));
        } else {
            linhas.push_back("Argumento a mais: " + encurta(sobra));
        }
    }
    return CLI::detail::join(linhas, "\n");
}

// "X is required": the name of what is missing.
std::string faltando(const std::string& mensagem) {
    const std::string fim = " is required";
    if (mensagem.size() > fim.size() && mensagem.ends_with(fim))
        return mensagem.substr(0, mensagem.size() - fim.size());
    return {};
}

// Errors are told apart by their classes: some carry the command's name instead of their own.
template <typename Tipo>
bool eh(const CLI::Error& erro) {
    return dynamic_cast<const Tipo*>(&erro) != nullptr;
}

// An argument's name as the help shows it ("ROTINA" for ROUTINE).
std::string nomeNaAjuda(const CLI::App* app, const std::string& nome) {
    if (const auto formatador = std::dynamic_pointer_cast<CLI::Formatter>(app->get_formatter()))
        return formatador->get_label(nome);
    return nome;
}

}  // namespace

void emPortugues(CLI::App& app) {
    app.formatter(std::make_shared<FormatadorEmPortugues>());
    app.set_help_flag("-h,--help", "Mostra esta ajuda e sai");
    app.set_version_flag("--version",
                         std::string("conversor ") + conversor::kVersao + " (Sistema de Conversão do YRA 7)",
                         "Mostra a versão e sai");
    app.failure_message(mensagemDeUso);
}

std::string mensagemDeUso(const CLI::App* app, const CLI::Error& erro) {
    const CLI::App* comando = comandoEscolhido(app);
    const std::string mensagem = erro.what();
    std::string texto;
    if (eh<CLI::ExtrasError>(erro)) {
        texto = argumentosAMais(app, comando);
    } else if (eh<CLI::RequiredError>(erro) && comando == app) {
        const auto sobras = app->remaining(true);
        texto = sobras.empty() ? "Indique um comando: " + CLI::detail::join(subcomandosDe(app), ", ")
                               : "Comando desconhecido: " + encurta(sobras.front()) +
                                     sugestao(sobras.front(), subcomandosDe(app));
    } else if (eh<CLI::RequiredError>(erro) && !faltando(mensagem).empty()) {
        texto = "Falta o argumento " + nomeNaAjuda(app, faltando(mensagem));
    } else if (eh<CLI::ArgumentMismatch>(erro)) {
        // "--database: 1 required TEXT missing": the option named, without the parser's words.
        texto = "A opção " + mensagem.substr(0, mensagem.find(':')) + " precisa de um valor";
    } else if (eh<CLI::ValidationError>(erro)) {
        texto = mensagem;
        // A positional's own check says what it is: its name in front adds nothing.
        if (const auto doisPontos = texto.find(": "); doisPontos != std::string::npos && texto[0] != '-')
            texto.erase(0, doisPontos + 2);
    } else {
        texto = mensagem;
    }
    if (texto.size() > 400) texto = std::string(utf8::prefixBytes(texto, 400)) + "...";
    return texto + "\nAjuda: " + caminho(comando) + " --help\n";
}

CLI::Validator rotinaDoCatalogo() {
    return CLI::Validator(
        [](std::string& nome) -> std::string {
            if (principal::encontraRotina(nome)) return {};
            std::vector<std::string> nomes;
            for (const auto& rotina : principal::catalogo()) nomes.emplace_back(rotina.nome);
            return "Rotina desconhecida: " + encurta(nome) + sugestao(nome, nomes) +
                   " (conversor list mostra as rotinas)";
        },
        "");
}

CLI::Validator arquivoDoRelatorio() {
    return CLI::Validator(
        [](std::string& texto) -> std::string {
            if (!texto.empty()) return {};
            return "indique o arquivo do relatório, .xlsx ou .csv";
        },
        "");
}

CLI::Validator numeroDeLinha() {
    return CLI::Validator(
        [](std::string& texto) -> std::string {
            const bool digitos = !texto.empty() && texto.size() <= 9 &&
                                 texto.find_first_not_of("0123456789") == std::string::npos;
            if (digitos && std::stoul(texto) >= 1) return {};
            return "indique uma linha de 1 a " + std::to_string(kMaiorNumeroDeLinha) +
                   " (recebido: " + encurta(texto) + ")";
        },
        "");
}

}  // namespace cli
