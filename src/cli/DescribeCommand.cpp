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
        banco::ConnectionSettings conexao;
        try {
            conexao = principal::ConfiguracaoForm::carregaPadrao(options.configFile).conexao;
            if (options.database) {
                if (options.database->empty())
                    throw banco::SettingsError(
                        "--database vazio: indique o banco (arquivo ou servidor/porta:caminho)");
                conexao.database = *options.database;
                conexao.databaseOrigin = "opção --database";
            }
            conexao.checkPassword();
        } catch (const std::exception& erro) {
            std::cerr << erro.what() << '\n';
            return kExitUsage;
        }
        texto += "\n" + principal::textoDaPrevia(
                            *rotina, principal::previaDaPlanilha(*rotina, options.workbook, &conexao));
    }
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace cli
