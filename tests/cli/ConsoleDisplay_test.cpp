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

Progresso progresso(int linha, int primeira, int ultima, int ultimaUsada, int confirmada,
                    bool final = false) {
    Progresso p;
    p.linha = linha;
    p.primeira = primeira;
    p.ultima = ultima;
    p.ultimaUsada = ultimaUsada;
    p.confirmada = confirmada;
    p.final = final;
    return p;
}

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
        {progresso(10, 2, 29999, 31, 9), "linha 10 de 31  gravadas até 9", "faltam"},
        {progresso(600, 2, 29999, 1000, 500), "linha 600 de 1000  gravadas até 500  60 linhas/s  faltam 0:06",
         ""},
        // After the last row with something in it the routine still walks its rows, all empty.
        {progresso(40, 2, 29999, 31, 31), "linha 40 de 29999 (vazias depois da linha 31)", "faltam"},
        {progresso(40, 2, 29999, 1, 0), "(nenhuma com conteúdo nas colunas da rotina)", ""},
        // The last line, after the last commit.
        {progresso(29999, 2, 29999, 31, 29999, true), "fim: linha 29999  gravadas até 29999\n", ""},
    };
    for (const auto& caso : casos) {
        const std::string linha = linhaDe(caso.progresso);
        EXPECT_NE(linha.find(caso.esperado), std::string::npos) << linha;
        if (!caso.ausente.empty()) {
            EXPECT_EQ(linha.find(caso.ausente), std::string::npos) << linha;
        }
    }
}

}  // namespace
