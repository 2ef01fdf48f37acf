/*
 * Accepts connections on a free loopback port and relays them to `portaDestino_`, holding each
 * piece of data back for a fixed time in both directions. One thread accepts, and each connection
 * runs in a thread of its own that starts three more, so that both directions have a reader and a
 * writer. Reader and writer share a queue: the reader stamps each piece with its departure time
 * and the writer waits for it. The end of a stream follows the same path, after the data still
 * queued. The counters are atomic because all connections update them.
 */
#include "Proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// With Nagle's algorithm on, small writes could wait for an acknowledgement and add a delay beyond
// the configured one.
void semAtrasoDeNagle(int socket) {
    int um = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
}

// One direction of a connection: what is read leaves `atraso` later, in order.
class Sentido {
  public:
    Sentido(int de, int para, std::chrono::microseconds atraso) : de_(de), para_(para), atraso_(atraso) {}

    // Reads until the source closes; calls `chegou` for each piece read.
    template <class Chegou>
    void le(Chegou chegou) {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t lidos = ::read(de_, buffer.data(), buffer.size());
            if (lidos <= 0) break;
            // Called before the piece is queued, so an answer is noted before the client can
            // receive it and send its next request.
            chegou(static_cast<std::size_t>(lidos));
            std::lock_guard lock(mutex_);
            // The stamp counts from arrival, so delays overlap: with 500 µs, pieces read at 0 and
            // 100 leave at 500 and 600. One fixed delay also keeps the queue in time order.
            fila_.push_back(
                {Clock::now() + atraso_, std::string(buffer.data(), static_cast<std::size_t>(lidos))});
            sinal_.notify_one();
        }
        std::lock_guard lock(mutex_);
        fim_ = true;
        sinal_.notify_one();
    }

    void escreve() {
        for (;;) {
            Pedaco pedaco;
            {
                std::unique_lock lock(mutex_);
                // `fim_` ends the loop only once the queue is empty, so data read before the close
                // is still sent.
                sinal_.wait(lock, [&] { return !fila_.empty() || fim_; });
                if (fila_.empty()) break;
                pedaco = std::move(fila_.front());
                fila_.pop_front();
            }
            // Sleeps without the lock, so the reader can go on queueing.
            std::this_thread::sleep_until(pedaco.quando);
            std::size_t enviados = 0;
            // A write may take only part of the piece.
            while (enviados < pedaco.dados.size()) {
                const ssize_t n =
                    ::write(para_, pedaco.dados.data() + enviados, pedaco.dados.size() - enviados);
                if (n <= 0) return;
                enviados += static_cast<std::size_t>(n);
            }
        }
        ::shutdown(para_, SHUT_WR);
    }

  private:
    struct Pedaco {
        Clock::time_point quando;
        std::string dados;
    };
    int de_, para_;
    std::chrono::microseconds atraso_;
    std::mutex mutex_;
    std::condition_variable sinal_;
    std::deque<Pedaco> fila_;
    bool fim_ = false;
};

}  // namespace

ProxyAtraso::ProxyAtraso(int portaDestino, std::chrono::microseconds atraso)
    : portaDestino_(portaDestino), atraso_(atraso) {
    escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int um = 1;
    setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = 0;  // any free port
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
        ::listen(escuta_, 16) != 0)
        throw std::runtime_error("proxy: não foi possível escutar em 127.0.0.1");
    socklen_t tamanho = sizeof endereco;
    ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    // The system chose the port, so it is known only after getsockname.
    porta_ = ntohs(endereco.sin_port);
    // Started last, because the thread uses the listening socket at once.
    aceitador_ = std::thread([this] { aceita(); });
}

ProxyAtraso::~ProxyAtraso() {
    parar_ = true;
    ::shutdown(escuta_, SHUT_RDWR);
    ::close(escuta_);
    // The accepting thread is joined first, since it adds to `conexoes_`. The joins after it wait
    // for open connections to finish.
    aceitador_.join();
    for (auto& conexao : conexoes_) conexao.join();
}

void ProxyAtraso::aceita() {
    for (;;) {
        // The 100 ms limit lets the loop notice `parar_` even when nobody connects.
        pollfd espera{escuta_, POLLIN, 0};
        if (::poll(&espera, 1, 100) < 0 || parar_) break;
        if (!(espera.revents & POLLIN)) continue;
        const int cliente = ::accept(escuta_, nullptr, nullptr);
        if (cliente < 0) break;
        conexoes_.emplace_back([this, cliente] { atende(cliente); });
    }
}

void ProxyAtraso::atende(int cliente) {
    const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<std::uint16_t>(portaDestino_));
    if (::connect(servidor, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
        ::close(cliente);
        ::close(servidor);
        return;
    }
    semAtrasoDeNagle(cliente);
    semAtrasoDeNagle(servidor);
    // A request begins when the client sends after the server last answered.
    std::atomic<bool> respondeu{true};
    Sentido ida(cliente, servidor, atraso_), volta(servidor, cliente, atraso_);
    std::thread escreveIda([&] { ida.escreve(); });
    std::thread escreveVolta([&] { volta.escreve(); });
    std::thread leVolta([&] { volta.le([&](std::size_t) { respondeu = true; }); });
    // Runs in the connection's own thread until the client closes. Two pieces sent in a row count
    // as one request; another piece after an answer counts as the second.
    ida.le([&](std::size_t bytes) {
        bytesDoCliente_ += bytes;
        if (respondeu.exchange(false)) ++pedidos_;
    });
    // The threads hold references to the locals above, so all must end before the sockets are
    // closed and the method returns.
    escreveIda.join();
    leVolta.join();
    escreveVolta.join();
    ::close(cliente);
    ::close(servidor);
}

}  // namespace bench
