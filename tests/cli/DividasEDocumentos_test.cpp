// The taxpayer-document and debt routines run from the command line: the list box's lines and
// message boxes become lines on stdout, the summary goes to stderr.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Platform.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

// Runs the real conversor binary against a test database and checks each routine from outside:
// exit code, text on stdout and stderr, and the rows left in the tables. A test seeds rows through
// the fixture, writes a workbook if the routine reads one, then calls the class's helper, which
// returns both streams and the exit code in one struct. The seeding has to come before the run,
// because the child process opens the same database file.
struct Saida {
    int codigo;
    std::string out;
    std::string err;
};

class DividasEDocumentos : public testsupport::FormFixture {
  protected:
    // Appends --database itself, so callers pass only the command, the routine and an already
    // quoted workbook path. A second call in the same test overwrites both capture files, but the
    // text of the first was already copied into its result.
    Saida conversor(const std::string& argumentos) {
        const auto out = dir / "stdout.txt";
        const auto err = dir / "stderr.txt";
        // In a folder of the test's own, where the run's report is kept.
        std::filesystem::create_directories(dir / "trabalho");
        const std::string comando = "cd '" + (dir / "trabalho").string() + "' && " +
                                    std::string(CONVERSOR_BIN) + " " + argumentos + " --database '" +
                                    db.path().string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        // std::system returns a wait status rather than the exit code, hence the conversion on the
        // next line.
        const int status = std::system(comando.c_str());
        return {platform::exitCodeOf(status), testsupport::readFile(out), testsupport::readFile(err)};
    }
};

TEST_F(DividasEDocumentos, VerificaContribuintesRunsWithoutAWorkbook) {
    // The first number has valid CPF check digits and the second has only three digits, so one row
    // is left alone and the other is marked.
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT) values (1, '000000001', "
        "'52998224725')");
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT) values (1, '000000002', '123')");
    const auto saida = conversor("run VerificaContribuintes");
    EXPECT_EQ(saida.codigo, 0) << saida.err;
    EXPECT_EQ(saida.out, "");
    EXPECT_NE(saida.err.find("linhas lidas: 2  aplicadas: 1  ignoradas: 1"), std::string::npos) << saida.err;
    // coalesce turns the null of the untouched row into '-', so the check also proves that the
    // valid taxpayer was not marked.
    EXPECT_EQ(coluna("select coalesce(LOGIN_ALT_CNT, '-') V from GR_CONTRIBUINTES order by COD_CNT"),
              (std::vector<std::string>{"-", "INVALIDO"}));
}

// A command-line run starts with an empty list: the count is this run's.
TEST_F(DividasEDocumentos, BravelaPrintsTheProcessesNotFoundAndTheirCount) {
    sql("insert into FI_DVAT_SITUACAO (COD_EMP_FDS, COD_FDS, DESCR_FDS) values (1, 1, 'ATIVO')");
    sql("insert into FI_DVAT_PROCESSO (COD_EMP_FDT, COD_PRO_FDT, ANO_PRO_FDT, NPROCESSOCNJ_FDT, "
        "COD_SITU_FDT) "
        "values (1, 1, 2019, 'CNJ-1', 1)");
    const auto planilha = dir / "processos.xlsx";
    // Row 2 matches the seeded process CNJ-1, which gets its number written; row 3 names CNJ-2,
    // which has no process, so it is listed.
    testsupport::writeWorkbook(planilha, {{"A2", "CNJ-1"},
                                          {"H2", "1"},
                                          {"K2", "2019"},
                                          {"A3", "CNJ-2"},
                                          {"H3", "1"},
                                          {"D3", "FULANO"},
                                          {"K3", "2019"}});
    const auto saida = conversor("run Bravela '" + planilha.string() + "'");
    EXPECT_EQ(saida.codigo, 0) << saida.err;
    // The listed line joins D3, A3 and the description of situation 1 with no separator: FULANO,
    // CNJ-2, ATIVO.
    EXPECT_EQ(saida.out, "FULANOCNJ-2ATIVO\n Total de processos não encontrados '1' \n");
    EXPECT_EQ(valor("select NRO_PRO_FORUM_FDT V from FI_DVAT_PROCESSO"), "CNJ-1");
}

TEST_F(DividasEDocumentos, VerificaDiferencaPrintsEachMissAsALine) {
    sql("insert into FI_PARCELA (COD_EMP_PAR, COD_DIV_PAR, PARCELA_PAR, TP_PAR, NGUIA_PAR, PARCE_PAR, "
        "SITUACAO_PAR) values (1, 77, 1, 0, 99, 'N', 26)");
    // Agrees with the parcel above on debt 77, parcel 1 and type 0, but carries 5 where the
    // parcel's guide number is 99.
    sql("insert into FI_RECEITAS (COD_EMP_FRC, COD_DIV_FRC, PARCELA_PAR_FRC, TP_PAR_FRC, CODORIGEM_FRC, "
        "SITUACAO_FRC) values (1, 77, 1, 0, 5, 2)");
    const auto saida = conversor("run VerificaDiferenca");
    EXPECT_EQ(saida.codigo, 0) << saida.err;
    EXPECT_EQ(saida.out, "77\n0\n");
}

TEST_F(DividasEDocumentos, TheCompletionAndMarkingRoutinesPrintTheirCount) {
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) values (1, '000000001', 'ANA')");
    sql("insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_MOD_DIV, COD_CAD_DIV) values (1, 1, 1, '42')");
    const auto cpfs = dir / "cpfs.xlsx";
    // The name in B1445 equals the seeded taxpayer's, whose CNPJ_CNT starts null and is filled
    // from A1445.
    testsupport::writeWorkbook(cpfs, {{"A1445", "52998224725"}, {"B1445", "ANA"}});
    const auto cadastros = dir / "cadastros.xlsx";
    // 42 is the COD_CAD_DIV of the seeded debt, the one marked CANCELAR.
    testsupport::writeWorkbook(cadastros, {{"A2", "42"}});

    auto saida = conversor("run IncluiCPFCNPJBravela '" + cpfs.string() + "'");
    EXPECT_EQ(saida.codigo, 0) << saida.err;
    EXPECT_EQ(saida.out, "Quantidade 1\n");
    saida = conversor("run RecadastramentoPontalva '" + cadastros.string() + "'");
    EXPECT_EQ(saida.codigo, 0) << saida.err;
    EXPECT_EQ(saida.out, "Quantidade 1\n");
    EXPECT_EQ(valor("select CNPJ_CNT V from GR_CONTRIBUINTES"), "52998224725");
    EXPECT_EQ(valor("select LOGIN_ALT_DIV V from FI_DIVIDA"), "CANCELAR");
}

}  // namespace
