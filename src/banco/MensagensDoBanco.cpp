/*
 * Matches the ISC codes of a failed operation against a constant table and gives back the sentence
 * of the first entry that fits. explicacaoDoErro does the search on a bare list of codes;
 * mensagemDoBanco takes the codes from the exception, calls it, and joins the sentence to the
 * engine's text. The table is the only data they share and is never written. A new failure needs
 * just an entry there, placed with care because the order decides which one wins.
 */
#include "banco/MensagensDoBanco.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "banco/FbApi.h"

namespace banco {

namespace {

// The texts carry no final period, because mensagemDoBanco adds ".\n" after them.
struct Explicacao {
    std::initializer_list<long> codigos;  // any one of them
    std::string_view texto;
};

// The first entry with a code in the error wins: the more telling codes come first (an embedded
// file held by another program is also an I/O error).
constexpr Explicacao kExplicacoes[] = {
    {{isc_already_opened},
     "o banco está aberto por outro programa, por exemplo o formulário: o motor embarcado deixa um "
     "só programa usar o arquivo de cada vez; feche o outro programa e tente de novo"},
    {{isc_login, isc_login_error},
     "o servidor recusou o usuário ou a senha: confira user e password_file nas configurações (ou as "
     "variáveis ISC_USER e ISC_PASSWORD)"},
    {{isc_network_error, isc_net_connect_err},
     "o servidor não pôde ser alcançado: confira o nome e a porta do servidor e se ele está em execução"},
    {{isc_connect_reject, isc_net_read_err, isc_net_write_err},
     "a conexão com o servidor foi cortada ao conectar: confira se o endereço e a porta são de um "
     "servidor Firebird e se nada na rede (um firewall, um proxy) corta a conexão"},
    {{isc_unavailable},
     "o banco não está disponível: o servidor não está em execução ou o motor do banco não está "
     "instalado nesta máquina"},
    {{isc_shutdown}, "o banco foi fechado para manutenção (shutdown): peça ao administrador que o reabra"},
    {{isc_io_open_err},
     "o arquivo do banco não existe ou não pôde ser aberto: confira o caminho e as permissões do arquivo"},
    {{isc_bad_db_format, isc_wrong_ods},
     "o arquivo não é um banco de dados que esta versão do Firebird abra"},
    {{isc_io_error},
     "o arquivo do banco não pôde ser lido ou gravado: confira se ele é mesmo um banco de dados"},
    {{isc_lock_timeout, isc_lock_conflict, isc_deadlock, isc_update_conflict},
     "um registro (ou o próprio banco) está bloqueado por outra conexão: espere que ela termine e "
     "tente de novo"},
    {{isc_no_priv}, "o usuário do banco não tem permissão para esta operação"},
};

}  // namespace

std::string explicacaoDoErro(const std::vector<long>& codigosIsc) {
    // The outer loop walks the table, not the error's codes, so the order of the codes does not
    // matter: {isc_io_error, isc_already_opened} still gives the isc_already_opened sentence,
    // whose entry stands earlier.
    for (const auto& explicacao : kExplicacoes) {
        for (const long codigo : explicacao.codigos) {
            if (std::find(codigosIsc.begin(), codigosIsc.end(), codigo) != codigosIsc.end())
                return std::string(explicacao.texto);
        }
    }
    // An empty list of codes ends here too, and mensagemDoBanco takes the empty string to mean "no
    // sentence".
    return {};
}

std::string mensagemDoBanco(const DatabaseError& erro) {
    const std::string explicacao = explicacaoDoErro(erro.iscCodes());
    if (explicacao.empty()) return erro.what();
    return explicacao + ".\nMensagem do banco: " + erro.what();
}

}  // namespace banco
