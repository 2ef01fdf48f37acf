#pragma once

// Running the conversor binary from a test, and reading back what it wrote.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "support/TempDir.h"

namespace clitest {

struct Saida {
    int codigo;  // exit code
    std::string out;
    std::string err;
};

// A path as one word of a POSIX shell command.
inline std::string aspas(const std::filesystem::path& caminho) { return "'" + caminho.string() + "'"; }

// The folder the runs of a test work in: empty, so that no conversor.ini is read from it, and the
// reports of runs without a settings file are kept there (execucoes/).
inline std::filesystem::path pastaDeTrabalho(const testsupport::TempDir& dir) {
    std::filesystem::create_directories(dir / "trabalho");
    return dir / "trabalho";
}

// Runs `conversor ARGUMENTS` through the shell (the arguments are shell words), in the test's
// working folder; stdout and stderr are captured apart.
inline Saida conversor(const std::string& argumentos, const testsupport::TempDir& dir) {
    const auto out = dir / "stdout.txt";
    const auto err = dir / "stderr.txt";
    const std::string comando = "cd " + aspas(pastaDeTrabalho(dir)) + " && " + std::string(CONVERSOR_BIN) +
                                " " + argumentos + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(comando.c_str());
    return {platform::exitCodeOf(status), testsupport::readFile(out), testsupport::readFile(err)};
}

// The text after `prefixo` on the line of `texto` that starts with it; empty when none does.
inline std::string linhaApos(const std::string& texto, const std::string& prefixo) {
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        std::size_t fim = texto.find('\n', inicio);
        if (fim == std::string::npos) fim = texto.size();
        if (texto.compare(inicio, prefixo.size(), prefixo) == 0)
            return texto.substr(inicio + prefixo.size(), fim - inicio - prefixo.size());
        inicio = fim + 1;
    }
    return {};
}

// Runs a command that conversor printed ("conversor run ..."), as an operator would paste it.
inline Saida executaComandoImpresso(const std::string& comando, const testsupport::TempDir& dir) {
    const std::string programa = "conversor ";
    if (comando.rfind(programa, 0) != 0) return {-1, "", "not a conversor command: " + comando};
    return conversor(comando.substr(programa.size()), dir);
}

// The records of a CSV report: fields split at ';' outside quotes, "" inside quotes read as ".
inline std::vector<std::vector<std::string>> leCsv(std::string texto) {
    const std::string bom = "\xEF\xBB\xBF";
    if (texto.rfind(bom, 0) == 0) texto.erase(0, bom.size());
    std::vector<std::vector<std::string>> linhas;
    std::vector<std::string> campos;
    std::string campo;
    bool entreAspas = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (entreAspas) {
            if (c == '"' && i + 1 < texto.size() && texto[i + 1] == '"') {
                campo += '"';
                ++i;
            } else if (c == '"') {
                entreAspas = false;
            } else {
                campo += c;
            }
        } else if (c == '"') {
            entreAspas = true;
        } else if (c == ';') {
            campos.push_back(std::move(campo));
            campo.clear();
        } else if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') {
            campos.push_back(std::move(campo));
            campo.clear();
            linhas.push_back(std::move(campos));
            campos.clear();
            ++i;
        } else {
            campo += c;
        }
    }
    return linhas;
}

}  // namespace clitest
