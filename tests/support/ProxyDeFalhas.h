#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A TCP proxy on 127.0.0.1 in front of a Firebird server, that fails when the test says: it cuts
// every connection it carries (the network drops and comes back at once), or lets the next commit
// reach the server and cuts the connection before its answer reaches the client (or drops the
// commit itself). To see a commit go by, the server must not encrypt the wire (WireCrypt =
// Disabled). Linux only: test support, not part of the program.
class ProxyDeFalhas {
  public:
    explicit ProxyDeFalhas(int portaDoServidor);
    ~ProxyDeFalhas();
    ProxyDeFalhas(const ProxyDeFalhas&) = delete;
    ProxyDeFalhas& operator=(const ProxyDeFalhas&) = delete;

    int porta() const { return porta_; }
    // "127.0.0.1/PORTA:arquivo": a database of the server, through the proxy.
    std::string banco(const std::string& arquivo) const;

    // Cuts every connection now; new connections go through.
    void corta();

    enum class NoCommit {
        PerdeAResposta,             // the server commits; the client never hears it
        PerdeARespostaESomeDepois,  // ... and no connection gets through any more
        PerdeOCommit,               // the server never gets it
    };
    // The next commit a client sends meets `falha`, and its connection is cut.
    void falhaNoProximoCommit(NoCommit falha);
    // Whether the commit planned met its fault.
    bool commitFalhou() const { return commitFalhou_; }

    // Requests (round trips) the clients made: each time a client sends after the server has
    // answered it, or first.
    std::uint64_t pedidos() const { return pedidos_; }
    void zeraPedidos() { pedidos_ = 0; }

  private:
    void aceita();
    void atende(int cliente);
    // Passes one piece read from `de` to `para`; false when the connection is to end.
    // `respondeu`: the server spoke last on this connection.
    bool passa(int de, int para, bool doCliente, bool& respondeu);

    int portaDoServidor_;
    int escuta_ = -1;
    int porta_ = 0;
    std::atomic<bool> parar_{false};
    std::atomic<bool> recusa_{false};
    std::atomic<int> noCommit_{-1};  // a NoCommit, or -1: none planned
    std::atomic<bool> commitFalhou_{false};
    std::atomic<std::uint64_t> pedidos_{0};
    std::mutex mutex_;
    std::set<int> sockets_;  // of the connections carried now
    std::thread aceitador_;
    std::vector<std::thread> conexoes_;
};

// The port of the shared test server (CONVERSOR_TEST_SERVER, "host/port"); 0 when none is set.
int portaDoServidorDeTeste();

}  // namespace testsupport
