/*
 * Relays TCP traffic between clients and a local server, and cuts connections on demand. One
 * thread accepts clients and starts a further thread for each; that thread opens its own
 * connection to the server and moves data both ways until one relay step returns false, which
 * closes both sockets. The test's thread plans a fault through atomics that the relay threads
 * read, while the mutex guards the set of open sockets. A planned fault is used up by the commit
 * that meets it.
 */
#include "support/ProxyDeFalhas.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// A request of the wire protocol begins with its operation, a big-endian word; a commit
// (op_commit, 30) carries the transaction's handle, a word whose high half is zero. The client
// waits for its answer, so that it is the last thing of what the client sent.
bool terminaComCommit(const unsigned char* dados, std::size_t tamanho) {
    // The protocol's words are four bytes long, and the last two are examined: a piece ending in
    // 00 00 00 1E 00 00 00 05 is a commit of handle 5, whatever requests precede it in the same
    // piece.
    if (tamanho < 8 || tamanho % 4 != 0) return false;
    const unsigned char* fim = dados + tamanho - 8;
    return fim[0] == 0 && fim[1] == 0 && fim[2] == 0 && fim[3] == 30 && fim[4] == 0 && fim[5] == 0;
}

bool escreveTudo(int para, const unsigned char* dados, std::size_t tamanho) {
    std::size_t enviados = 0;
    while (enviados < tamanho) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; without it SIGPIPE would end the test process.
        const ssize_t n = ::send(para, dados + enviados, tamanho - enviados, MSG_NOSIGNAL);
        if (n <= 0) return false;
        enviados += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int portaDoServidorDeTeste() {
    const char* servidor = std::getenv("CONVERSOR_TEST_SERVER");
    if (!servidor || !*servidor) return 0;
    const std::string texto(servidor);
    const auto barra = texto.find('/');
    // "localhost/3051" gives 3051, and "localhost" alone gives Firebird's usual 3050.
    return barra == std::string::npos ? 3050 : std::atoi(texto.c_str() + barra + 1);
}

ProxyDeFalhas::ProxyDeFalhas(int portaDoServidor) : portaDoServidor_(portaDoServidor) {
    escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int um = 1;
    setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = 0;  // any free port
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(escuta_, 16) != 0)
        throw std::runtime_error("proxy: cannot listen on 127.0.0.1");
    socklen_t tamanho = sizeof endereco;
    ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    porta_ = ntohs(endereco.sin_port);
    // Started last, because the thread uses the listening socket and the members declared after
    // aceitador_, which must all exist by then.
    aceitador_ = std::thread([this] { aceita(); });
}

ProxyDeFalhas::~ProxyDeFalhas() {
    parar_ = true;
    ::shutdown(escuta_, SHUT_RDWR);
    ::close(escuta_);
    // The accepting thread appends to conexoes_, so it must have ended before that vector is
    // walked below.
    aceitador_.join();
    corta();
    for (auto& conexao : conexoes_) conexao.join();
}

std::string ProxyDeFalhas::banco(const std::string& arquivo) const {
    return "127.0.0.1/" + std::to_string(porta_) + ":" + arquivo;
}

void ProxyDeFalhas::corta() {
    std::lock_guard lock(mutex_);
    // Only shuts the sockets down: the thread that carries each connection then reads its end, and
    // closes the descriptors itself.
    for (const int socket : sockets_) ::shutdown(socket, SHUT_RDWR);
}

void ProxyDeFalhas::falhaNoProximoCommit(NoCommit falha) {
    // Cleared before the fault is armed; in the other order a commit arriving in between could
    // have its flag wiped out.
    commitFalhou_ = false;
    noCommit_ = static_cast<int>(falha);
}

void ProxyDeFalhas::aceita() {
    for (;;) {
        pollfd espera{escuta_, POLLIN, 0};
        if (::poll(&espera, 1, 100) < 0 || parar_) break;
        if (!(espera.revents & POLLIN)) continue;
        const int cliente = ::accept(escuta_, nullptr, nullptr);
        if (cliente < 0) break;
        // The client's connect succeeds and the connection then ends at once. Nothing sets recusa_
        // back, so this lasts as long as the proxy.
        if (recusa_) {
            ::close(cliente);
            continue;
        }
        conexoes_.emplace_back([this, cliente] { atende(cliente); });
    }
}

void ProxyDeFalhas::atende(int cliente) {
    const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<std::uint16_t>(portaDoServidor_));
    if (::connect(servidor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
        ::close(cliente);
        ::close(servidor);
        return;
    }
    int um = 1;
    setsockopt(cliente, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    setsockopt(servidor, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    {
        std::lock_guard lock(mutex_);
        sockets_.insert(cliente);
        sockets_.insert(servidor);
    }
    // Starts true so that the client's first piece counts as a request.
    bool respondeu = true;
    for (;;) {
        pollfd espera[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
        if (::poll(espera, 2, 200) < 0) break;
        if ((espera[0].revents & (POLLIN | POLLHUP | POLLERR)) && !passa(cliente, servidor, true, respondeu))
            break;
        if ((espera[1].revents & (POLLIN | POLLHUP | POLLERR)) && !passa(servidor, cliente, false, respondeu))
            break;
    }
    {
        // Both leave the set before they are closed, since the system may reuse a closed
        // descriptor's number and corta() would then shut down an unrelated socket.
        std::lock_guard lock(mutex_);
        sockets_.erase(cliente);
        sockets_.erase(servidor);
    }
    ::shutdown(cliente, SHUT_RDWR);
    ::shutdown(servidor, SHUT_RDWR);
    ::close(cliente);
    ::close(servidor);
}

bool ProxyDeFalhas::passa(int de, int para, bool doCliente, bool& respondeu) {
    unsigned char dados[64 * 1024];
    const ssize_t lidos = ::recv(de, dados, sizeof dados, 0);
    if (lidos <= 0) return false;
    const auto tamanho = static_cast<std::size_t>(lidos);
    // A request that arrives in several pieces counts once: the first piece finds respondeu true
    // and clears it, and the next ones find it false until the server sends something.
    if (doCliente && respondeu) ++pedidos_;
    respondeu = !doCliente;
    if (doCliente && noCommit_ >= 0 && terminaComCommit(dados, tamanho)) {
        const auto falha = static_cast<NoCommit>(noCommit_.exchange(-1));
        if (falha == NoCommit::PerdeOCommit) {
            commitFalhou_ = true;
            return false;
        }
        if (!escreveTudo(para, dados, tamanho)) return false;
        // The server's answer is read and dropped: the commit is done there.
        pollfd espera{para, POLLIN, 0};
        if (::poll(&espera, 1, 10000) > 0) ::recv(para, dados, sizeof dados, 0);
        // Set before the connection is cut, so that a client reconnecting at once is already
        // turned away.
        if (falha == NoCommit::PerdeARespostaESomeDepois) recusa_ = true;
        commitFalhou_ = true;
        return false;
    }
    return escreveTudo(para, dados, tamanho);
}

}  // namespace testsupport
