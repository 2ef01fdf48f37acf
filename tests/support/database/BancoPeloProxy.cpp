/*
 * Sets up one database file that a test can reach by two routes, through the failing proxy or
 * straight to the server. Results are read by the direct route, so they can be checked even while
 * the proxy refuses connections, and do not add to its request count.
 */
#include "support/database/BancoPeloProxy.h"

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "support/database/TestDatabase.h"

namespace testsupport {

bool BancoPeloProxy::abre(const std::filesystem::path& arquivo) {
    const int porta = portaDoServidorDeTeste();
    if (porta == 0) return false;
    std::filesystem::copy_file(templateDatabase(), arquivo);
    // The server process opens the file itself, possibly as another user.
    std::filesystem::permissions(arquivo, std::filesystem::perms::all);
    direto.database = "127.0.0.1/" + std::to_string(porta) + ":" + arquivo.string();
    proxy = std::make_unique<ProxyDeFalhas>(porta);
    configuracao.database = proxy->banco(arquivo.string());
    return true;
}

std::vector<std::string> BancoPeloProxy::coluna(const std::string& select) const {
    banco::Conexao conexao(direto);
    banco::Query q(conexao);
    std::vector<std::string> valores;
    for (q.open(select, {}); !q.eof(); q.next()) valores.push_back(q.asString("V"));
    return valores;
}

}  // namespace testsupport
