#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace bench {

// A small TCP proxy on 127.0.0.1 that delays every piece of data by a fixed time in each
// direction: a local area network simulated without touching the machine's network settings.
// It counts requests: each time the client sends after the server has answered (or first).
// Linux only: the benchmark's tool, not part of the program.
class ProxyAtraso {
  public:
    ProxyAtraso(int portaDestino, std::chrono::microseconds atraso);
    ~ProxyAtraso();
    ProxyAtraso(const ProxyAtraso&) = delete;
    ProxyAtraso& operator=(const ProxyAtraso&) = delete;

    int porta() const { return porta_; }
    std::uint64_t pedidos() const { return pedidos_.load(); }
    std::uint64_t bytesDoCliente() const { return bytesDoCliente_.load(); }
    void zeraContagens() {
        pedidos_ = 0;
        bytesDoCliente_ = 0;
    }

  private:
    struct Conexao;
    void aceita();
    void atende(int cliente);

    int portaDestino_;
    std::chrono::microseconds atraso_;
    int escuta_ = -1;
    int porta_ = 0;
    std::atomic<bool> parar_{false};
    std::atomic<std::uint64_t> pedidos_{0};
    std::atomic<std::uint64_t> bytesDoCliente_{0};
    std::thread aceitador_;
    std::vector<std::thread> conexoes_;
};

}  // namespace bench
