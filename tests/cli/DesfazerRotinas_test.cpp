// A run of a routine and then its undo, on the command line: the database is as it was before the
// run, row for row; a run killed outright is taken back exactly as far as it was committed.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <chrono>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "ConversorProcesso.h"
#include "principal/Diario.h"
#include "principal/HistoricoDeExecucoes.h"
#include "support/WorkbookBuilder.h"
#include "support/database/DatabaseContents.h"
#include "support/database/FormFixture.h"

namespace {

// Each test seeds the fixture database, lets the conversor binary change it as a separate process,
// has the binary undo that run, and compares snapshots of the contents. The path of the kept run
// links the steps: it is the argument of undo, and diarioDaExecucao derives the run's journal from
// it. Tests whose run ends by itself share executaEDesfaz, which reads that path from the run's
// error output. The killed run cannot, so it is started in the background and found through its
// execucoes folder. Seeding must come before the first snapshot, since that snapshot is what the
// undo has to reproduce.
class DesfazerRotinas : public testsupport::FormFixture {
  protected:
    // Runs `rotina` on the workbook, then undoes it: the database is as before the run.
    void executaEDesfaz(const std::string& rotina, const std::filesystem::path& planilha) {
        // Taken after the calling test has seeded its rows, so those rows are part of the state
        // the undo must give back.
        const auto antes = testsupport::databaseContents(db.path());
        const auto banco = " --database " + clitest::aspas(db.path());
        const auto execucao =
            clitest::conversor("run " + rotina + " " + clitest::aspas(planilha) + banco, dir);
        // A failed ASSERT returns from this helper and not from the test that called it, so the
        // call is kept as the last statement of a test.
        ASSERT_EQ(execucao.codigo, 0) << execucao.err;
        const auto depois = testsupport::databaseContents(db.path());
        // Without this check a run that did nothing would pass, since its undo would trivially
        // leave the database equal to the first snapshot.
        ASSERT_FALSE(testsupport::contentDifferences(antes, depois).empty()) << "the run changed nothing";
        const std::string guardada = clitest::linhaApos(execucao.err, "Execução guardada: ");
        ASSERT_TRUE(std::filesystem::exists(principal::diarioDaExecucao(guardada))) << execucao.err;

        const auto desfeita = clitest::conversor("undo " + clitest::aspas(guardada) + banco, dir);
        EXPECT_EQ(desfeita.codigo, 0) << desfeita.out << desfeita.err;
        // contentDifferences gives an empty text when the two snapshots agree, so a failure prints
        // the differing rows.
        EXPECT_EQ(testsupport::contentDifferences(antes, testsupport::databaseContents(db.path())), "");
        // The same kept run is given again: the first undo must have left a mark that makes this
        // one end with 1 and say so.
        const auto outra = clitest::conversor("undo " + clitest::aspas(guardada) + banco, dir);
        EXPECT_EQ(outra.codigo, 1);
        EXPECT_NE(outra.err.find("já foi desfeita"), std::string::npos) << outra.err;
    }
};

TEST_F(DesfazerRotinas, TheMergeAndItsUndo) {
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '000000001', 'Ana')");
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '000000002', 'Ana S.')");
    // References to the duplicate, repointed by the run; one already at the kept code, which stays.
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT, COD_CNTC_IPT) values (1, 'I1', "
        "'000000001', "
        "'000000001')");
    // Debt 1 points at the duplicate and debt 2 at the kept code. After the run both hold
    // '000000002', so the undo cannot go by the present value: it has to turn debt 1 back and
    // leave debt 2 alone.
    sql("insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_CNT_DIV, COD_CAD_DIV, COD_MOD_DIV) values (1, 1, "
        "'000000001', '000000001', 5)");
    sql("insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_CNT_DIV, COD_CAD_DIV, COD_MOD_DIV) values (1, 2, "
        "'000000002', '000000002', 5)");
    sql("insert into LI_MOVBANCARIOCONTAS (COD_CNT_MBC) values ('000000001')");
    sql("insert into LI_MOVBANCARIOCONTAS (COD_CNT_MBC) values ('000000002')");
    const auto planilha = dir / "pares.xlsx";
    // Column A is the code that goes and column B the one that stays, written without padding: the
    // pair 1, 2 stands for '000000001' merged into '000000002'.
    testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "2"}});
    executaEDesfaz("UnificaCadastroDuplicados", planilha);
}

TEST_F(DesfazerRotinas, CnaeEmptiesItsTableAndTheUndoBringsItsRowsBack) {
    // This code comes back in the workbook as 0111-3/01 with another description, while 9900000
    // below is missing from it and 0112-1/01 is new. The undo thus has to restore an old text,
    // bring back a lost row and take out an added one.
    sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, '0111301', "
        "'Antiga', 'N')");
    sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, '9900000', 'Sai', "
        "'N')");
    const auto planilha = dir / "cnae.xlsx";
    testsupport::WorkbookBuilder()
        .text("F2", "Subclasse")
        .text("G2", "Denominação")
        .text("F3", "0111-3/01")
        .text("G3", "Cultivo de arroz")
        .text("F4", "0112-1/01")
        .text("G4", "Cultivo de algodão")
        .save(planilha);
    executaEDesfaz("cnae", planilha);
}

TEST_F(DesfazerRotinas, BravelaAndItsUndo) {
    sql("insert into FI_DVAT_SITUACAO (COD_EMP_FDS, COD_FDS, DESCR_FDS, ACAO_FDS) values (1, 2, 'SUSPENSO', "
        "'SUSPENDE')");
    const std::string cnj = "0001234-56.2015.8.26.0100";
    // The row carries the same process number as cell A2 and old values unlike the workbook's, so
    // a column the undo failed to restore would show in the comparison.
    sql("insert into FI_DVAT_PROCESSO (COD_EMP_FDT, COD_PRO_FDT, ANO_PRO_FDT, NPROCESSOCNJ_FDT, "
        "NRO_PRO_FORUM_FDT, ANO_PRO_FORUM_FDT, COD_SITU_FDT, OBS_PROC_FDT) values (1, 10, 2015, ?, 'OLD', "
        "2014, "
        "2, 'velha')",
        {cnj});
    const auto planilha = dir / "processos.xlsx";
    testsupport::writeWorkbook(
        planilha,
        {{"A2", cnj}, {"H2", "2"}, {"D2", "NOME"}, {"K2", "2016"}, {"G2", "primeira"}, {"I2", "segunda"}});
    executaEDesfaz("Bravela", planilha);
}

// A re-registration member that removes a characteristic everywhere before its rows.
TEST_F(DesfazerRotinas, AReRegistrationMemberAndItsUndo) {
    for (const char* codigo : {"000000123", "000000456"})
        sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_STR_IPT) values (1, ?, '0001')",
            {std::string(codigo)});
    sql("insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE) values (5, 1, 'T', "
        "'000000123')");
    sql("insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE) values (7, 1, 'T', "
        "'000000456')");
    sql("insert into IP_REL_AREAS (COD_REL, COD_EMP_REL, COD_ARE_REL, TP_ARE_REL, COD_CRT_REL) values (901, "
        "1, 5, "
        "'T', '7010')");
    sql("insert into IP_REL_AREAS (COD_REL, COD_EMP_REL, COD_ARE_REL, TP_ARE_REL, COD_CRT_REL) values (902, "
        "1, 7, "
        "'T', '7011')");
    const auto planilha = dir / "fontezul.xlsx";
    // The codes are unpadded here, 123 for '000000123', and the two measures use different decimal
    // marks, a point in 10.5 and a comma in 2,25.
    testsupport::writeWorkbook(planilha, {{"A2", "123"}, {"E2", "10.5"}, {"A3", "456"}, {"E3", "2,25"}});
    executaEDesfaz("RecadastramentoFontezul", planilha);
}

// A member that runs as one transaction (all or nothing), creating an area and its characteristics.
TEST_F(DesfazerRotinas, AnAllOrNothingMemberAndItsUndo) {
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, TOTAREAS_EDIF_IPT) values (1, '000000301', 0)");
    sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, TOTAREAS_EDIF_IPT) values (1, '000000302', 0)");
    sql("insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE, MEDIDA_ARE, "
        "AUTAREAE_ARE) values (3010, 1, 'T', '000000301', '00001', 100, 100)");
    sql("insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE, MEDIDA_ARE, "
        "AUTAREAE_ARE) values (3020, 1, 'E', '000000302', '00001', 80, 80)");
    // Property 301 gets two characteristics on its area of type T and 302 gets one on its area of
    // type E, so the two workbook rows start from different states.
    for (const auto& [rel, area, tipo, imovel, crt] :
         {std::tuple{9001, 3010, "T", "000000301", "0015"}, std::tuple{9002, 3010, "T", "000000301", "0016"},
          std::tuple{9004, 3020, "E", "000000302", "0015"}})
        sql("insert into IP_REL_AREAS (COD_REL, COD_EMP_REL, COD_ARE_REL, TP_ARE_REL, COD_IPT_REL, "
            "COD_CRT_REL, "
            "COD_DCR_REL, QTD_REL) values (?, 1, ?, ?, ?, ?, '0009', 0)",
            {std::int64_t{rel}, std::int64_t{area}, std::string(tipo), std::string(imovel),
             std::string(crt)});
    const auto planilha = dir / "ravinela.xlsx";
    testsupport::writeWorkbook(planilha, {{"A2", "301"}, {"H2", "40"}, {"A3", "302"}, {"H3", "90"}});
    executaEDesfaz("RecadastramentoRavinela", planilha);
}

// A run killed outright (kill -9) between two commits: its undo takes back exactly what it had
// committed, the rows of a group whose commit never came counting as already restored.
TEST_F(DesfazerRotinas, ARunKilledOutrightIsTakenBackAsFarAsItWasCommitted) {
    constexpr int kPares = 1500;
    testsupport::WorkbookBuilder construtor;
    // One block executed by the database inserts the 3000 taxpayers, instead of 3000 separate
    // statements. lpad gives the nine-digit codes, 1 becoming '000000001'.
    sql(fmt::format(
        "execute block as declare i integer = 1; begin while (:i <= {}) do begin "
        "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, lpad(:i, 9, '0'), 'x'); "
        "i = :i + 1; end end",
        2 * kPares));
    // Pair i sits on row i + 1 and joins neighbouring codes: i = 0 gives 1 and 2, i = 1499 gives
    // 2999 and 3000, so no code is in two pairs.
    for (int i = 0; i < kPares; ++i)
        construtor.number(fmt::format("A{}", i + 1), 2 * i + 1).number(fmt::format("B{}", i + 1), 2 * i + 2);
    const auto planilha = dir / "pares.xlsx";
    construtor.save(planilha);
    const auto ini = dir / "conversor.ini";
    // A commit for every row gives many small groups, so the kill finds some work committed and
    // some still to do.
    testsupport::writePrivateFile(
        ini, "[database]\ndatabase = " + db.path().string() + "\ncommit_every = 1 row\n");
    const auto antes = testsupport::databaseContents(db.path());

    const auto pid = dir / "pid";
    // The shell puts the run in the background and writes its process id to a file, so system()
    // returns while the run is still working. clitest::conversor would not do, as it hands back an
    // exit code and so has to wait for the end.
    const std::string comando = "(" + std::string(CONVERSOR_BIN) + " run UnificaCadastroDuplicados " +
                                clitest::aspas(planilha) + " --config " + clitest::aspas(ini) +
                                " >/dev/null 2>&1 & echo $! >" + clitest::aspas(pid) + ")";
    ASSERT_EQ(std::system(comando.c_str()), 0);
    const auto pasta = dir / "execucoes";
    // Killed once its journal holds some groups.
    std::filesystem::path diario;
    // Waits at most 600 times 20 ms, about 12 seconds, so a run that never writes its journal
    // cannot hang the test; the assertions after the kill then decide.
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto guardadas = principal::execucoesGuardadas(pasta);
        if (guardadas.empty()) continue;
        diario = principal::diarioDaExecucao(guardadas[0].arquivo);
        std::error_code erro;
        // On an error file_size returns the largest possible value, which also exceeds 20000, so
        // erro must be looked at too, and after the call that sets it.
        if (std::filesystem::file_size(diario, erro) > 20000 && !erro) break;
    }
    const pid_t processo = std::stoi(testsupport::readFile(pid));
    ASSERT_EQ(kill(processo, SIGKILL), 0);
    // Signal 0 sends nothing and just asks whether the process exists. The shell was its parent,
    // so the test cannot wait for it with waitpid; it polls for up to 10 seconds before reading
    // the database.
    for (int i = 0; i < 500 && kill(processo, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto guardadas = principal::execucoesGuardadas(pasta);
    ASSERT_EQ(guardadas.size(), 1u);
    // A run that had ended before the kill would show another result and fail here, instead of
    // passing as an interrupted one.
    ASSERT_EQ(guardadas[0].resultado, "não terminou");
    const auto morta = testsupport::databaseContents(db.path());
    ASSERT_FALSE(testsupport::contentDifferences(antes, morta).empty());
    // Code 000000001 belongs to the first pair, so its presence among the differences shows that
    // the work of the first row was committed.
    ASSERT_NE(testsupport::contentDifferences(antes, morta).find("000000001"), std::string::npos);

    const auto desfeita = clitest::conversor(
        "undo " + clitest::aspas(guardadas[0].arquivo) + " --config " + clitest::aspas(ini), dir);
    // Exit 0 means the undo left no row behind, although the run stopped halfway.
    EXPECT_EQ(desfeita.codigo, 0) << desfeita.err;
    EXPECT_EQ(testsupport::contentDifferences(antes, testsupport::databaseContents(db.path())), "");
}

}  // namespace
