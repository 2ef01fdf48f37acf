// The journal of a run: every value read back with its type, a line cut by a crash left out, the
// file its owner's alone.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Platform.h"
#include "principal/Diario.h"
#include "principal/HistoricoDeExecucoes.h"
#include "support/TempDir.h"

namespace {

using banco::Mudanca;
using banco::Operacao;

// One change holding values of many types, differing between before and after in NOME alone. The
// tests refer to its columns by position, so new ones belong at the end.
Mudanca alteracao() {
    Mudanca m;
    m.tabela = "CONTRIBUINTES";
    m.operacao = Operacao::Alteracao;
    m.chave = {"CODIGO"};
    m.antes = {{"CODIGO", std::int64_t{5}},
               {"NOME", std::string("Ana\tde \\ Sá\nlinha 2\r")},
               {"SALDO", funcoes::Amount::fromTenThousandths(-12345)},
               {"OBS", banco::Null{}},
               {"TAXA", funcoes::ExactDecimal{123456789012345678, 6}},
               {"NASC", banco::Date{1999, 12, 31}},
               {"QUANDO", banco::Timestamp{{2024, 2, 29}, 23, 59, 58}},
               {"VAZIO", std::string()}};
    m.depois = m.antes;
    // Index 1 is NOME; reordering the list above would change another column.
    m.depois[1].valor = std::string("Ana");
    return m;
}

TEST(Diario, EveryValueComesBackWithItsType) {
    const auto m = alteracao();
    // A full round trip, from change to journal line and back.
    const auto lida = principal::mudancaDaLinha(principal::linhaDaMudanca(m));
    EXPECT_EQ(lida.tabela, m.tabela);
    EXPECT_EQ(lida.operacao, m.operacao);
    EXPECT_EQ(lida.chave, m.chave);
    ASSERT_EQ(lida.antes.size(), m.antes.size());
    ASSERT_EQ(lida.depois.size(), m.depois.size());
    for (std::size_t i = 0; i < m.antes.size(); ++i) {
        EXPECT_EQ(lida.antes[i].coluna, m.antes[i].coluna);
        // Compares which alternative of the variant is held, so a value that came back with the
        // same text but another type would fail here.
        EXPECT_EQ(lida.antes[i].valor.index(), m.antes[i].valor.index()) << m.antes[i].coluna;
        // The journal's own text form gives one way to compare values of differing types.
        EXPECT_EQ(principal::valorNoDiario(lida.antes[i].valor), principal::valorNoDiario(m.antes[i].valor));
    }
    EXPECT_EQ(std::get<std::string>(lida.antes[1].valor), "Ana\tde \\ Sá\nlinha 2\r");
    // Eighteen digits are more than a double holds exactly (about 9.007e15), so a detour through
    // floating point would show here.
    EXPECT_EQ(std::get<funcoes::ExactDecimal>(lida.antes[4].valor).unscaled, 123456789012345678);
    EXPECT_EQ(std::get<banco::Timestamp>(lida.antes[6].valor), (banco::Timestamp{{2024, 2, 29}, 23, 59, 58}));
    // One entry is one line, so the newline inside NOME has to be written escaped. A raw one would
    // split the entry in two.
    EXPECT_EQ(principal::linhaDaMudanca(m).find('\n'), std::string::npos);

    // Malformed values must throw and not be read in part: i12a would otherwise pass as 12, and
    // the one-digit month would shift the date's fields.
    for (const auto* ruim : {"x1", "i12a", "D2024-1-01", "d5", "Nx", "T2024-01-01T10:00:00", ""})
        EXPECT_THROW(principal::valorDoDiario(ruim), std::runtime_error) << ruim;
}

TEST(Diario, AJournalCutMidLineIsReadUpToItsLastWholeEntry) {
    testsupport::TempDir dir;
    const auto arquivo = dir / "execucao.diario";
    {
        // The block ends the journal's life before the file is read.
        principal::Diario diario(arquivo);
        const auto m = alteracao();
        Mudanca insercao;
        insercao.tabela = "LOG_SEM_CHAVE";
        insercao.operacao = Operacao::Insercao;
        insercao.depois = {{"TEXTO", std::string("x")}};
        diario.grupo({&m, &insercao});
        diario.confirmado();
        diario.grupo({&m});  // its commit never came
    }
    EXPECT_TRUE(platform::isPrivateFile(arquivo));
    const std::string inteiro = testsupport::readFile(arquivo);
    auto leitura = principal::leDiario(arquivo);
    ASSERT_EQ(leitura.entradas.size(), 3u);
    // A missing commit mark is not a cut: the third entry is whole and is returned, merely
    // unconfirmed.
    EXPECT_FALSE(leitura.cortado);
    EXPECT_TRUE(leitura.entradas[0].confirmada);
    EXPECT_TRUE(leitura.entradas[1].confirmada);
    EXPECT_EQ(leitura.entradas[1].mudanca.operacao, Operacao::Insercao);
    EXPECT_FALSE(leitura.entradas[2].confirmada);

    // Cut at every place inside the last entry: the whole entries before it are read.
    const auto inicioDaUltima = inteiro.rfind("\nM\t") + 1;
    // The shortest cut leaves just the M, and the last newline is never included, so the entry is
    // incomplete each time. Steps of 7 bytes sample the places between.
    for (std::size_t corte = inicioDaUltima + 1; corte < inteiro.size(); corte += 7) {
        const auto cortado = dir / "cortado.diario";
        testsupport::writeFile(cortado, inteiro.substr(0, corte));
        leitura = principal::leDiario(cortado);
        EXPECT_TRUE(leitura.cortado) << corte;
        EXPECT_EQ(leitura.entradas.size(), 2u) << corte;
    }
    // A whole line that cannot be read is an error naming it, not a silent end.
    auto estragado = inteiro;
    // The first match is CODIGO in the first entry. The replacement has the same length and
    // changes the type letter alone, so the line stays whole but unreadable.
    estragado.replace(estragado.find("\ti5\t"), 4, "\tq5\t");
    testsupport::writeFile(dir / "estragado.diario", estragado);
    try {
        principal::leDiario(dir / "estragado.diario");
        ADD_FAILURE() << "read a broken line";
    } catch (const std::runtime_error& erro) {
        // The number counts lines of the file, not entries: two lines come before the first entry.
        EXPECT_NE(std::string(erro.what()).find("linha 3"), std::string::npos) << erro.what();
    }
    // A file that does not begin as a journal is refused, not taken for an empty one.
    testsupport::writeFile(dir / "outro.diario", "outra coisa\n");
    EXPECT_THROW(principal::leDiario(dir / "outro.diario"), std::runtime_error);
}

TEST(Diario, NeverOpensAFileThatWasThere) {
    testsupport::TempDir dir;
    const auto arquivo = dir / "execucao.diario";
    testsupport::writeFile(arquivo, "planted\n");
    // Constructing the journal touches no file; the first group with changes creates it, so that
    // is where the refusal comes.
    principal::Diario diario(arquivo);
    const auto m = alteracao();
    EXPECT_THROW(diario.grupo({&m}), std::runtime_error);
    EXPECT_EQ(testsupport::readFile(arquivo), "planted\n");
    principal::Diario vazio(dir / "nada.diario");
    // An empty group creates nothing, so a run without changes leaves no journal behind.
    vazio.grupo({});
    EXPECT_FALSE(std::filesystem::exists(dir / "nada.diario"));
}

// Written beside the run's entry while it runs, the journal takes the report's name when the run is
// kept, and goes with it when the oldest runs go.
TEST(Diario, TheJournalGoesWithItsRunsReport) {
    testsupport::TempDir dir;
    const auto pasta = dir / "execucoes";
    const auto anunciada = principal::anunciaExecucao(pasta, "cnae", false, "arquivo x.fdb", "");
    const auto m = alteracao();
    {
        // Closed at the end of the block, before guardaExecucao moves the file to its new name.
        principal::Diario diario(principal::diarioDaExecucao(anunciada));
        diario.grupo({&m});
    }
    principal::ResumoExecucao resumo;
    resumo.concluida = true;
    principal::RelatorioExecucao relatorio;
    relatorio.rotina = "cnae";
    // An hour in the past, so that the run kept next is surely the newer of the two.
    relatorio.inicio = std::chrono::system_clock::now() - std::chrono::hours(1);
    // Passing the announced entry is what links the two: its journal is moved to the name of the
    // kept run.
    const auto guardada = principal::guardaExecucao(resumo, relatorio, pasta, anunciada);
    EXPECT_FALSE(std::filesystem::exists(principal::diarioDaExecucao(anunciada)));
    ASSERT_TRUE(std::filesystem::exists(principal::diarioDaExecucao(guardada)));
    EXPECT_EQ(principal::leDiario(principal::diarioDaExecucao(guardada)).entradas.size(), 1u);

    relatorio.inicio = std::chrono::system_clock::now();
    // The last argument limits the folder to 1 run, so keeping this one removes the older report
    // together with its journal.
    principal::guardaExecucao(resumo, relatorio, pasta, {}, 1);
    EXPECT_FALSE(std::filesystem::exists(guardada));
    EXPECT_FALSE(std::filesystem::exists(principal::diarioDaExecucao(guardada)));
}

}  // namespace
