#pragma once

#include <string>
#include <vector>

#include "banco/Conexao.h"

// Another process of this tool attached to the database a run is about to change: two runs at once
// would apply the same rows twice (their history doubled). Found in the server's monitoring tables
// by the process name every connection of the tool gives.
namespace principal {

struct OutraExecucao {
    std::string maquina;   // the host it runs on, as its client told the server
    std::string endereco;  // its network address
    std::string processo;  // process id on that host
    std::string usuarioDoSistema;
    std::string desde;  // "02/01/2027 14:03:22": when it attached
};

// The other processes of this tool attached to the database of `conexao` (which connects for it),
// its own process left out. An embedded file is held by one process alone (a second one cannot
// open it), so it has none. Nothing is looked up when the connection cannot be made: the run
// then fails on its own with the connection's message. A user who is not the database's
// administrator sees only their own connections in the monitoring tables.
std::vector<OutraExecucao> outrasExecucoes(banco::Conexao& conexao);

// "Outra execução do conversor está ligada a este banco: máquina vm (127.0.0.1/53784), processo
// 12255, usuário root, desde 02/01/2027 14:03:22." One line per process.
std::string textoDasOutrasExecucoes(const std::vector<OutraExecucao>& outras);

}  // namespace principal
