#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "banco/Conexao.h"
#include "banco/Transacao.h"

namespace principal {

// What a run did, for the command line's summary.
struct ResumoExecucao {
    std::string rotina;
    bool simulacao = false;  // dry run: everything rolled back at the end
    bool concluida = false;  // ran to its end
    std::string erro;        // the message shown when it stopped
    std::uint64_t linhasLidas = 0;
    std::uint64_t linhasAplicadas = 0;  // rows that wrote something and were committed
    std::uint64_t linhasIgnoradas = 0;  // rows that ended without writing
    std::uint64_t linhasListadas = 0;   // lines added to ListBox1
    std::uint64_t instrucoes = 0;       // statements executed or opened
    std::chrono::steady_clock::duration duracao{};
};

// The state of one routine run: how its work is committed and where it stands, so that an error
// can name the routine, the row and the cell.
//
// A routine without a transaction of its own commits each workbook row as one unit: all of the
// row's statements, or none. A routine that runs as one transaction (started with
// IniciaTransacao) has it rolled back on an error. In a dry run the whole run is one transaction
// that is rolled back at the end; rows then become savepoints.
class Execucao {
  public:
    Execucao(std::string rotina, banco::Conexao& conexao, const banco::TTransactionDesc& descritor,
             bool simulacao);
    ~Execucao();
    Execucao(const Execucao&) = delete;
    Execucao& operator=(const Execucao&) = delete;

    // One workbook row as a unit of work. confirma() commits it. Left by an exception, it is undone;
    // left without confirma() by a row that wrote nothing (a skipped row), it simply ends.
    class Linha {
      public:
        Linha(Linha&& other) noexcept;
        Linha(const Linha&) = delete;
        Linha& operator=(const Linha&) = delete;
        ~Linha();
        void confirma();

      private:
        friend class Execucao;
        explicit Linha(Execucao* execucao);
        void desfaz() noexcept;

        Execucao* execucao_;
        std::uint64_t escritasNoInicio_ = 0;
        int excecoesNoInicio_ = 0;
    };

    Linha linha(int numero);
    // The routine runs as one transaction from now on (rows are no longer units of their own).
    void transacaoPropria() { transacaoPropria_ = true; }
    bool simulacao() const { return simulacao_; }

    // The last cell read, named in a conversion error that follows it.
    void celulaLida(std::string endereco, std::string texto);

    void inicia(std::size_t itensNaLista);
    // The routine ran to its end: a dry run is rolled back here.
    void conclui(std::size_t itensNaLista);
    // The routine stopped: undoes the open work and returns the message to show.
    std::string falhou(const std::exception_ptr& erro, std::size_t itensNaLista);

    const ResumoExecucao& resumo() const { return resumo_; }

  private:
    void encerraContagens(std::size_t itensNaLista);
    std::string contexto(const std::exception_ptr& erro) const;

    banco::Conexao& conexao_;
    const banco::TTransactionDesc& descritor_;
    bool simulacao_;
    bool transacaoPropria_ = false;
    int linhaAtual_ = 0;
    std::optional<std::pair<std::string, std::string>> celula_;  // address, text
    ResumoExecucao resumo_;
    std::size_t itensNoInicio_ = 0;
    std::uint64_t instrucoesNoInicio_ = 0;
    std::chrono::steady_clock::time_point inicio_;
};

}  // namespace principal
