// The command line's progress: the rows a workbook really has within the routine's rows, the time
// left only once enough rows have gone, and a last line that says up to where the work is written.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/ConsoleDisplay.h"

namespace {

using principal::Progresso;

// What the display writes on its error stream for one progress call.
std::string linhaDe(const Progresso& progresso) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> erro(std::tmpfile(), &std::fclose);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> saida(std::tmpfile(), &std::fclose);
    cli::ConsoleDisplay display(saida.get(), erro.get(), /*terminal=*/false);
    display.startProgress(std::chrono::steady_clock::now() - std::chrono::seconds(10));
    display.progress(progresso);
    std::fflush(erro.get());
    std::rewind(erro.get());
    std::string texto(4096, '\0');
    texto.resize(std::fread(texto.data(), 1, texto.size(), erro.get()));
    return texto;
}

TEST(ConsoleDisplay, CountsTheRowsTheWorkbookHasAndWaitsBeforeEstimatingTheTimeLeft) {
    struct Caso {
        Progresso progresso;
        std::string esperado;
        std::string ausente;
    } casos[] = {
        // A 30-row workbook for a routine that may read 29,998 rows.
        {{.linha = 10, .primeira = 2, .ultima = 29999, .ultimaUsada = 31, .confirmada = 9},
         "linha 10 de 31  gravadas até 9",
         "faltam"},
        {{.linha = 600, .primeira = 2, .ultima = 29999, .ultimaUsada = 1000, .confirmada = 500},
         "linha 600 de 1000  gravadas até 500  60 linhas/s  faltam 0:06",
         ""},
        // After the last row with something in it the routine still walks its rows, all empty.
        {{.linha = 40, .primeira = 2, .ultima = 29999, .ultimaUsada = 31, .confirmada = 31},
         "linha 40 de 29999 (vazias depois da linha 31)",
         "faltam"},
        {{.linha = 40, .primeira = 2, .ultima = 29999, .ultimaUsada = 1, .confirmada = 0},
         "(nenhuma com conteúdo nas colunas da rotina)",
         ""},
        // The last line, after the last commit.
        {{.linha = 29999,
          .primeira = 2,
          .ultima = 29999,
          .ultimaUsada = 31,
          .confirmada = 29999,
          .final = true},
         "fim: linha 29999  gravadas até 29999\n",
         ""},
    };
    for (const auto& caso : casos) {
        const std::string linha = linhaDe(caso.progresso);
        EXPECT_NE(linha.find(caso.esperado), std::string::npos) << linha;
        if (!caso.ausente.empty()) EXPECT_EQ(linha.find(caso.ausente), std::string::npos) << linha;
    }
}

}  // namespace
