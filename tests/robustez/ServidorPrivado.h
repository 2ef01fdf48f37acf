#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Platform.h"
#include "support/TempDir.h"

namespace robustez {

// A Firebird server of the test's own (scripts/firebird-private-server.sh), on a loopback port of
// its own, that the test may kill, freeze and start again without touching the server that other
// tests share. Where no server is configured (CONVERSOR_TEST_SERVER unset) the test is skipped.
class ServidorPrivado {
  public:
    static bool configurado() {
        const char* servidor = std::getenv("CONVERSOR_TEST_SERVER");
        return servidor && *servidor;
    }

    // `semCriptografia`: the wire is never encrypted, so that a proxy can see the requests go by.
    explicit ServidorPrivado(bool semCriptografia = false)
        : estado_(dir_ / "servidor"), semCriptografia_(semCriptografia) {
        inicia();
    }
    ~ServidorPrivado() { comando("stop"); }

    // Starts it (again, on the same port once it has one).
    void inicia() {
        const auto saida = dir_ / "porta.txt";
        const int codigo = comando("start", porta_ + " >'" + saida.string() + "'");
        if (codigo != 0) throw std::runtime_error("the private Firebird server did not start");
        porta_ = testsupport::readFile(saida);
        while (!porta_.empty() && (porta_.back() == '\n' || porta_.back() == '\r')) porta_.pop_back();
    }
    // Ends it at once, as a crash would.
    void mata() { comando("stop"); }
    // Stops and resumes it: a frozen server accepts connections and never answers.
    void congela() { sinal("STOP"); }
    void descongela() { sinal("CONT"); }

    const std::string& porta() const { return porta_; }
    // The connection text of a database file of this server.
    std::string banco(const std::filesystem::path& arquivo) const {
        return "localhost/" + porta_ + ":" + arquivo.string();
    }

  private:
    int comando(const std::string& acao, const std::string& resto = "") {
        const std::string linha = std::string(semCriptografia_ ? "WIRE_CRYPT=Disabled " : "") + "bash '" +
                                  std::string(CONVERSOR_SOURCE_DIR) +
                                  "/scripts/firebird-private-server.sh' " + acao + " '" + estado_.string() +
                                  "' " + resto;
        return platform::exitCodeOf(std::system(linha.c_str()));
    }
    void sinal(const std::string& nome) {
        const std::string linha =
            "kill -" + nome + " \"$(cat '" + (estado_ / "firebird.pid").string() + "')\"";
        std::system(linha.c_str());
    }

    testsupport::TempDir dir_;
    std::filesystem::path estado_;
    std::string porta_;
    bool semCriptografia_ = false;
};

}  // namespace robustez
