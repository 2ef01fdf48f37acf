// conversor undo: the list row by row on stdout, exit 1 when a row was left, the undo kept as a run,
// a second undo refused.

#include <gtest/gtest.h>

#include <chrono>

#include "ConversorProcesso.h"
#include "banco/Settings.h"
#include "principal/Diario.h"
#include "principal/HistoricoDeExecucoes.h"
#include "support/database/TestDatabase.h"

namespace {

// Builds a finished run by hand, with a report and a journal of two changes, then takes it through
// a simulated undo, a real one, a repeated one and one of a missing file. No routine is run, so
// the test decides exactly how the table differs from what the journal says. The order matters:
// the simulation must leave the table and the kept run untouched for the real undo, whose success
// is what makes the repeated one refused.
TEST(ConversorUndo, ListsTheRowsKeepsTheUndoAndRefusesASecondOne) {
    testsupport::TempDir dir;
    testsupport::TestDatabase db;
    testsupport::execute(db, "create table DESFAZ_T (ID integer not null primary key, NOME varchar(60))");
    testsupport::execute(db, "insert into DESFAZ_T values (1, 'Ana Maria')");
    testsupport::execute(db, "insert into DESFAZ_T values (2, 'Beatriz Souza')");
    const auto img = [](std::int64_t id, const char* nome) {
        return banco::Imagem{{"ID", id}, {"NOME", std::string(nome)}};
    };
    // Each change holds the image before and the image after. Row 1 still reads 'Ana Maria', as
    // its after image, and can go back to 'Ana'. Row 2 reads 'Beatriz Souza' where the journal has
    // 'Beatriz', so it was changed later and must be kept.
    const std::vector<banco::Mudanca> mudancas = {
        {"DESFAZ_T", banco::Operacao::Alteracao, {"ID"}, img(1, "Ana"), img(1, "Ana Maria")},
        {"DESFAZ_T", banco::Operacao::Alteracao, {"ID"}, img(2, "Bia"), img(2, "Beatriz")}};
    banco::ConnectionSettings settings;
    settings.database = db.path().string();
    principal::ResumoExecucao resumo;
    resumo.concluida = true;
    principal::RelatorioExecucao relatorio;
    relatorio.rotina = "cnae";
    relatorio.inicio = std::chrono::system_clock::now();
    relatorio.banco = settings.describeDatabase();
    const auto guardada =
        principal::guardaExecucao(resumo, relatorio, clitest::pastaDeTrabalho(dir) / "execucoes");
    {
        // The inner block closes the journal before the command opens it. The group is written
        // first and then confirmed, as for work that was committed.
        principal::Diario diario(principal::diarioDaExecucao(guardada));
        diario.grupo({&mudancas[0], &mudancas[1]});
        diario.confirmado();
    }
    const std::string argumentos =
        "undo " + clitest::aspas(guardada) + " --database " + clitest::aspas(db.path());

    const auto simulado = clitest::conversor(argumentos + " --dry-run", dir);
    EXPECT_EQ(simulado.codigo, 1) << simulado.err;
    // The last change is listed first, as an undo goes backwards through the journal.
    EXPECT_EQ(simulado.out,
              "mantida: DESFAZ_T ID=2 (alteração: foi alterada depois da execução: mantida como está)\n"
              "seria restaurada: DESFAZ_T ID=1 (alteração: volta a ser como antes da execução)\n");
    EXPECT_NE(simulado.err.find("Os valores dos geradores não voltam atrás"), std::string::npos)
        << simulado.err;
    EXPECT_EQ(testsupport::column(db, "select NOME as V from DESFAZ_T order by ID"),
              (std::vector<std::string>{"Ana Maria", "Beatriz Souza"}));

    const auto feito = clitest::conversor(argumentos, dir);
    // Row 1 is restored, yet the exit code is still 1 because row 2 was left.
    EXPECT_EQ(feito.codigo, 1) << feito.err;
    EXPECT_NE(feito.out.find("restaurada: DESFAZ_T ID=1"), std::string::npos) << feito.out;
    EXPECT_EQ(testsupport::column(db, "select NOME as V from DESFAZ_T order by ID"),
              (std::vector<std::string>{"Ana", "Beatriz Souza"}));
    const std::string desfeita = clitest::linhaApos(feito.err, "Execução guardada: ");
    ASSERT_FALSE(desfeita.empty()) << feito.err;
    // The undo counts as concluded in its file name even with a row left behind, and it has a
    // journal of its own.
    EXPECT_NE(desfeita.find("_desfazer_concluida.csv"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(principal::diarioDaExecucao(desfeita)));

    const auto outra = clitest::conversor(argumentos, dir);
    EXPECT_EQ(outra.codigo, 1);
    EXPECT_NE(outra.err.find("Nada foi desfeito: Esta execução já foi desfeita por"), std::string::npos)
        << outra.err;
    // A run that cannot be found gives 2, apart from the 1 of a refused or partial undo.
    EXPECT_EQ(clitest::conversor("undo nao-existe.csv --database " + clitest::aspas(db.path()), dir).codigo,
              2);
}

}  // namespace
