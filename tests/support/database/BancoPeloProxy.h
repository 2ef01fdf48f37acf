#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "banco/Settings.h"
#include "support/ProxyDeFalhas.h"

namespace testsupport {

// A copy of the test database on the shared test server, reached directly (`direto`) and through a
// proxy that fails when the test says (`configuracao`).
struct BancoPeloProxy {
    // Copies the test database to `arquivo` for the server; false when no shared test server is set.
    bool abre(const std::filesystem::path& arquivo);
    // The column V of a select, read directly.
    std::vector<std::string> coluna(const std::string& select) const;

    banco::ConnectionSettings configuracao, direto;
    std::unique_ptr<ProxyDeFalhas> proxy;
};

}  // namespace testsupport
