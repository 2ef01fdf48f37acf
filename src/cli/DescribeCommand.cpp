#include <cstdio>
#include <iostream>

#include "cli/Commands.h"
#include "principal/SobreARotina.h"
#include "principal/TFPrincipal.h"

namespace cli {

// Prints what the routine's declaration says of it: the text the form shows in "Sobre esta rotina".
// With a workbook, also the look the form's question gives before a run: the first rows as the
// routine will read them and the rows its tables hold now, in the database a run would use.
int describeCommand(const DescribeOptions& options) {
    const auto* rotina = principal::encontraRotina(options.routine);
    if (!rotina) {
        std::cerr << "Rotina desconhecida: " << options.routine << " (conversor list mostra as rotinas)\n";
        return kExitUsage;
    }
    std::string texto = principal::sobreARotina(*rotina);
    if (!options.workbook.empty()) {
        auto configuracao = loadSettings(options.configFile, options.database);
        if (!configuracao) return kExitUsage;
        banco::ConnectionSettings conexao = configuracao->conexao;
        texto += "\n" + principal::textoDaPrevia(
                            *rotina, principal::previaDaPlanilha(*rotina, options.workbook, &conexao));
    }
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace cli
