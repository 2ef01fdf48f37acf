#include <cstdio>
#include <iostream>

#include "cli/Commands.h"
#include "principal/SobreARotina.h"

namespace cli {

// Prints what the routine's declaration says of it: the text the form shows in "Sobre esta rotina".
int describeCommand(const std::string& routine) {
    const auto* rotina = principal::encontraRotina(routine);
    if (!rotina) {
        std::cerr << "Rotina desconhecida: " << routine << " (conversor list mostra as rotinas)\n";
        return kExitUsage;
    }
    const std::string texto = principal::sobreARotina(*rotina);
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace cli
