#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "principal/Catalogo.h"
#include "principal/Execucao.h"
#include "principal/Relatorio.h"

// What a run did and where it left the database, in the words the command line prints and the
// form shows: written once here so that both say the same.
namespace principal {

struct TextoDoResumo {
    // "cnae concluída", "cnae interrompida pelo botão Cancelar", "cnae interrompida por erro
    // (simulação: nada foi gravado)".
    std::string resultado;
    // The counts and the time; the row whose error stopped the run; up to where the work is
    // committed; what the routine did before its rows.
    std::vector<std::string> detalhes;
};

// The row with an error is read from the report's records (`relatorio`: the run's own). Times
// are written with `separadorDecimal` ("0.22 s" on the command line, "0,22 s" on the form).
TextoDoResumo textoDoResumo(const ResumoExecucao& resumo, const RelatorioExecucao& relatorio,
                            char separadorDecimal = '.');
// "0.22 s" (or "0,22 s"): seconds with two decimals.
std::string textoDosSegundos(std::chrono::steady_clock::duration duracao, char separadorDecimal = '.');

// Where a stopped run (or a slice that ends early) left the database, and how to go on.
struct TextoDaRetomada {
    // "Gravado antes das linhas: ...", "Última linha gravada: N" (or that nothing was), and why
    // the routine cannot go on from a row when it cannot. Empty: nothing to say (a dry run, a run
    // that ended).
    std::vector<std::string> linhas;
    // The row the next run starts from; 0: none. When it is the routine's first row, the routine
    // runs again from its start (nothing of it stays, or what it does before its rows must run
    // again); otherwise it continues from that row, as --from-row does.
    int continuaDe = 0;
    int primeiraDaRotina = 0;
    bool desdeOInicio() const { return continuaDe > 0 && continuaDe <= primeiraDaRotina; }
};

TextoDaRetomada textoDaRetomada(const Rotina& rotina, const ResumoExecucao& resumo);

}  // namespace principal
