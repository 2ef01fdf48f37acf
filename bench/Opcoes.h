#pragma once

// The benchmark's options: each mode names the ones it takes, and anything else is refused before
// anything runs (a misspelt option must not start an hour of benchmark with the defaults).

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

struct Opcao {
    std::string nome;  // without the leading "--"
    bool comValor;     // "--nome VALOR"; else a switch, "--nome"
};

// An option that is not known, a value missing, a stray argument or a value that is no number.
struct OpcaoInvalida : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// The options from argv[primeiro] on, by name; a switch given holds "1".
std::map<std::string, std::string> leOpcoes(int argc, char** argv, int primeiro,
                                            const std::vector<Opcao>& conhecidas);

// A value that must be a whole number at least `minimo`, or a positive number.
int inteiro(const std::map<std::string, std::string>& opcoes, const std::string& nome, int padrao,
            int minimo = 1);
double positivo(const std::map<std::string, std::string>& opcoes, const std::string& nome, double padrao);

}  // namespace bench
