#pragma once

// The keys of the test properties of the re-registration members, shared by their suites.

#include <cstddef>
#include <string>

namespace testsupport {

// How a member's column A names a property: a code of a fixed width with leading zeros, the
// eleven digits written 0000.0000.000, or a registration number.
enum class Chave { Largura, Pontuada, Matricula };

// The key of test property n, as column A holds it.
inline std::string chaveDoImovel(Chave chave, int largura, int n) {
    const std::string digitos = std::to_string(n);
    switch (chave) {
        case Chave::Largura:
            return std::string(static_cast<std::size_t>(largura) - digitos.size(), '0') + digitos;
        case Chave::Pontuada: {
            const std::string onze = std::string(11 - digitos.size(), '0') + digitos;
            return onze.substr(0, 4) + "." + onze.substr(4, 4) + "." + onze.substr(8);
        }
        case Chave::Matricula:
            return "IPT-" + digitos;
    }
    return {};
}

// The code of test property n.
inline std::string codigoDoImovel(Chave chave, int n) {
    return chave == Chave::Matricula ? "M" + std::to_string(n) : std::to_string(n);
}

}  // namespace testsupport
