/*
 * Turns the command line into a map from option name to text, then reads numbers out of that map.
 * leOpcoes checks arguments in order against the caller's list and stops at the first that does
 * not fit. inteiro and positivo return the caller's default when the name is absent, and otherwise
 * pass the text through numero before checking its range. Refusals are thrown as OpcaoInvalida.
 */
#include "Opcoes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bench {

std::map<std::string, std::string> leOpcoes(int argc, char** argv, int primeiro,
                                            const std::vector<Opcao>& conhecidas) {
    std::map<std::string, std::string> valores;
    for (int i = primeiro; i < argc; ++i) {
        const std::string argumento = argv[i];
        // A bare "--" has size 2 and names nothing, so it is refused too.
        if (argumento.rfind("--", 0) != 0 || argumento.size() == 2)
            throw OpcaoInvalida("argumento inesperado: " + argumento);
        const std::string nome = argumento.substr(2);
        const auto opcao = std::find_if(conhecidas.begin(), conhecidas.end(),
                                        [&](const Opcao& conhecida) { return conhecida.nome == nome; });
        if (opcao == conhecidas.end()) throw OpcaoInvalida("opção desconhecida: " + argumento);
        if (valores.count(nome)) throw OpcaoInvalida("opção repetida: " + argumento);
        if (!opcao->comValor) {
            valores[nome] = "1";
            continue;
        }
        // A following "--x" counts as the next option, not as a value; "-1" is accepted here.
        if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0)
            throw OpcaoInvalida("falta o valor de " + argumento);
        valores[nome] = argv[++i];
    }
    return valores;
}

namespace {
double numero(const std::string& nome, const std::string& texto) {
    char* fim = nullptr;
    const double valor = std::strtod(texto.c_str(), &fim);
    // strtod stops at the first character it cannot use, so "3x" leaves fim on the x. It also
    // reads "inf" and "nan", hence isfinite.
    if (texto.empty() || *fim != '\0' || !std::isfinite(valor))
        throw OpcaoInvalida("--" + nome + " não é um número: " + texto);
    return valor;
}
}  // namespace

int inteiro(const std::map<std::string, std::string>& opcoes, const std::string& nome, int padrao,
            int minimo) {
    const auto achada = opcoes.find(nome);
    if (achada == opcoes.end()) return padrao;
    const double valor = numero(nome, achada->second);
    // "1e3" passes as 1000 and 2.5 does not; the upper bound keeps the cast within int.
    if (valor != std::floor(valor) || valor < minimo || valor > 1e9)
        throw OpcaoInvalida("--" + nome + " deve ser um número inteiro a partir de " +
                            std::to_string(minimo) + ": " + achada->second);
    return static_cast<int>(valor);
}

double positivo(const std::map<std::string, std::string>& opcoes, const std::string& nome, double padrao) {
    const auto achada = opcoes.find(nome);
    if (achada == opcoes.end()) return padrao;
    const double valor = numero(nome, achada->second);
    if (valor <= 0) throw OpcaoInvalida("--" + nome + " deve ser maior que zero: " + achada->second);
    return valor;
}

}  // namespace bench
