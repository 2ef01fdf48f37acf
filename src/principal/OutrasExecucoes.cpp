/*
 * Looks for attachments of this tool, made by other processes, on a remote database and words them
 * as a message. outrasExecucoes asks the server's monitoring tables through a Query and fills
 * trimmed records; textoDasOutrasExecucoes turns those records into sentences. An empty list gives
 * an empty text.
 */
#include "principal/OutrasExecucoes.h"

#include <fmt/format.h>

#include "banco/DatabaseError.h"
#include "banco/ProcessName.h"
#include "banco/Query.h"
#include "funcoes/UnitFuncoes.h"

namespace principal {

namespace {

// "2027-01-02 14:03:22.0950" -> "02/01/2027 14:03:22".
std::string momento(const std::string& texto) {
    // Text of another shape, an empty one included, comes back unchanged. The first 19 characters
    // reach as far as the seconds, so the substr calls below stay in range.
    if (texto.size() < 19 || texto[4] != '-' || texto[7] != '-') return texto;
    return fmt::format("{}/{}/{} {}", texto.substr(8, 2), texto.substr(5, 2), texto.substr(0, 4),
                       texto.substr(11, 8));
}

}  // namespace

std::vector<OutraExecucao> outrasExecucoes(banco::Conexao& conexao) {
    if (!conexao.settings().isRemote()) return {};
    try {
        conexao.connect();
    } catch (const banco::DatabaseError&) {
        return {};
    }
    // The attachments of this tool but this process's own: another host, or another process id.
    banco::Query consulta(conexao);
    // "is distinct from" counts two nulls as equal and a null against a value as different, so a
    // missing process id or host cannot turn the test into null and drop the row.
    consulta.open(
        "select a.MON$REMOTE_HOST as MAQUINA, a.MON$REMOTE_ADDRESS as ENDERECO, a.MON$REMOTE_PID as "
        "PROCESSO, a.MON$REMOTE_OS_USER as USUARIO, cast(a.MON$TIMESTAMP as varchar(30)) as DESDE "
        "from MON$ATTACHMENTS a cross join (select MON$REMOTE_HOST as MAQUINA, MON$REMOTE_PID as PROCESSO "
        "from MON$ATTACHMENTS where MON$ATTACHMENT_ID = current_connection) eu "
        "where a.MON$ATTACHMENT_ID <> current_connection and a.MON$REMOTE_PROCESS = ? "
        "and (a.MON$REMOTE_PID is distinct from eu.PROCESSO or a.MON$REMOTE_HOST is distinct from "
        "eu.MAQUINA) "
        "order by a.MON$TIMESTAMP",
        {std::string(banco::kProcessName)});
    std::vector<OutraExecucao> outras;
    for (; !consulta.eof(); consulta.next()) {
        OutraExecucao outra;
        outra.maquina = funcoes::Trim(consulta.asString("MAQUINA"));
        outra.endereco = funcoes::Trim(consulta.asString("ENDERECO"));
        outra.processo = funcoes::Trim(consulta.asString("PROCESSO"));
        outra.usuarioDoSistema = funcoes::Trim(consulta.asString("USUARIO"));
        outra.desde = momento(funcoes::Trim(consulta.asString("DESDE")));
        outras.push_back(std::move(outra));
    }
    consulta.close();
    return outras;
}

std::string textoDasOutrasExecucoes(const std::vector<OutraExecucao>& outras) {
    std::string texto;
    for (const auto& outra : outras) {
        // The line break goes between entries, so the text does not end with one.
        if (!texto.empty()) texto += '\n';
        // Host and process id get a word for "unknown" when empty; the address, the user and the
        // time are left out instead.
        texto += fmt::format("Outra execução do conversor está ligada a este banco: máquina {}",
                             outra.maquina.empty() ? "desconhecida" : outra.maquina);
        if (!outra.endereco.empty()) texto += fmt::format(" ({})", outra.endereco);
        texto += fmt::format(", processo {}", outra.processo.empty() ? "desconhecido" : outra.processo);
        if (!outra.usuarioDoSistema.empty()) texto += fmt::format(", usuário {}", outra.usuarioDoSistema);
        if (!outra.desde.empty()) texto += fmt::format(", desde {}", outra.desde);
        texto += '.';
    }
    return texto;
}

}  // namespace principal
