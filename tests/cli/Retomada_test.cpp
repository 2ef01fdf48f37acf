// conversor run --from-row: a run of the merge stopped by an error or by SIGTERM names the last
// row it committed and the command that continues; that command leaves the database as one run
// that was never stopped.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cli/ConversorProcesso.h"
#include "platform/Platform.h"
#include "support/WorkbookBuilder.h"
#include "support/database/DatabaseContents.h"
#include "support/database/FormFixture.h"

namespace {

using clitest::aspas;
using clitest::conversor;
using clitest::linhaApos;

// The tests compare two databases that start equal: a copy on which the routine runs once without
// a stop, and db, on which it is stopped and then continued with the command it printed. The copy
// has to be taken after the seeding and before the first run on db, otherwise the two would not
// start from the same contents.
class RetomadaDaLinhaDeComando : public testsupport::FormFixture {
  protected:
    // Taxpayer 1 is kept; each merged duplicate has a property.
    void semeia(const std::vector<int>& duplicados) {
        // Codes are stored with nine digits, so duplicate 2 becomes 000000002 with property
        // I000000002. The property names its taxpayer, so a merge has to move that reference as
        // well as delete the duplicate, and the comparison of contents sees both.
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
        for (int codigo : duplicados) {
            const std::string texto = fmt::format("{:09}", codigo);
            sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)", {texto});
            sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) values (1, ?, ?)",
                {"I" + texto, texto});
        }
    }
    // Rows 1 to n merge taxpayers 2 to n + 1 into taxpayer 1: address and text of each cell.
    static std::vector<std::pair<std::string, std::string>> paresAte(int n) {
        // Every row adds two entries, A and then B, so the A cell of row r is at index 2 * (r -
        // 1). Row 1 gives A1 = "2" and B1 = "1"; row 3 starts at index 4.
        std::vector<std::pair<std::string, std::string>> celulas;
        for (int linha = 1; linha <= n; ++linha) {
            celulas.emplace_back(fmt::format("A{}", linha), std::to_string(linha + 1));
            celulas.emplace_back(fmt::format("B{}", linha), "1");
        }
        return celulas;
    }
    // The run that is never stopped, on `referencia`.
    void unificaDeUmaVez(const std::filesystem::path& planilha, const std::filesystem::path& referencia) {
        // ASSERT_EQ returns from this helper only, and needs it to be void. Callers that must not
        // go on without the reference check HasFatalFailure after the call.
        ASSERT_EQ(
            conversor("run UnificaCadastroDuplicados " + aspas(planilha) + " --database " + aspas(referencia),
                      dir)
                .codigo,
            0);
    }
    // A copy of the database as SetUp filled it, for the run that is never stopped.
    std::filesystem::path copiaDoBanco() {
        const auto copia = dir / "referencia.fdb";
        // copy_file throws if the destination exists, so a test can call this once.
        std::filesystem::copy_file(db.path(), copia);
        return copia;
    }
};

TEST_F(RetomadaDaLinhaDeComando, AnErrorAtARowNamesTheLastCommittedRowAndTheCommandThatContinues) {
    semeia({2, 3, 4, 5, 6});
    const auto referencia = copiaDoBanco();
    // Rows 1 to 5 merge 2 to 6 into 1; row 3 first holds a character the database cannot store.
    const auto celulas = paresAte(5);
    const auto planilha = dir / "pares.xlsx";
    testsupport::writeWorkbook(planilha, celulas);
    unificaDeUmaVez(planilha, referencia);
    if (HasFatalFailure()) return;

    auto comErro = celulas;
    comErro[4].second = "4→";
    testsupport::writeWorkbook(planilha, comErro);
    const auto parada = conversor(
        "run UnificaCadastroDuplicados " + aspas(planilha) + " --database " + aspas(db.path()), dir);
    EXPECT_EQ(parada.codigo, 1) << parada.err;
    EXPECT_EQ(linhaApos(parada.err, "Última linha gravada: "), "2") << parada.err;
    const std::string comando = linhaApos(parada.err, "Para continuar: ");
    EXPECT_EQ(comando, "conversor run UnificaCadastroDuplicados " + planilha.string() +
                           " --from-row 3 --database " + db.path().string())
        << parada.err;

    testsupport::writeWorkbook(planilha, celulas);  // the row mended
    const auto continuacao = clitest::executaComandoImpresso(comando, dir);
    ASSERT_EQ(continuacao.codigo, 0) << continuacao.err;
    EXPECT_EQ(continuacao.out, "Quantidade 3\n");  // this run's own merges
    EXPECT_NE(continuacao.err.find("linhas lidas: 3  "), std::string::npos) << continuacao.err;
    EXPECT_EQ(testsupport::contentDifferences(testsupport::databaseContents(referencia),
                                              testsupport::databaseContents(db.path())),
              "");
}

// Settings named by CONVERSOR_CONFIG (relative to the run's folder): the printed command names the
// same file by its absolute path, and goes on in that database from another folder whose own
// conversor.ini names another one.
TEST_F(RetomadaDaLinhaDeComando, ThePrintedCommandReachesTheSameDatabaseFromAFolderWithOtherSettings) {
    semeia({2, 3, 4, 5, 6});
    const auto referencia = copiaDoBanco();
    const auto outro = dir / "outro.fdb";
    std::filesystem::copy_file(db.path(), outro);
    const auto celulas = paresAte(5);
    const auto planilha = dir / "pares.xlsx";
    testsupport::writeWorkbook(planilha, celulas);
    unificaDeUmaVez(planilha, referencia);
    if (HasFatalFailure()) return;

    std::filesystem::create_directories(dir / "config");
    const auto ini = dir / "config" / "conversor.ini";
    testsupport::writePrivateFile(ini, "[database]\ndatabase = " + db.path().string() + "\n");
    const auto outroIni = clitest::pastaDeTrabalho(dir) / "conversor.ini";
    testsupport::writePrivateFile(outroIni, "[database]\ndatabase = " + outro.string() + "\n");

    auto comErro = celulas;
    comErro[4].second = "4→";  // row 3 stops the run
    testsupport::writeWorkbook(planilha, comErro);
    platform::setEnvironment("CONVERSOR_CONFIG", "../config/conversor.ini");
    const auto parada = conversor("run UnificaCadastroDuplicados " + aspas(planilha), dir);
    platform::unsetEnvironment("CONVERSOR_CONFIG");
    EXPECT_EQ(parada.codigo, 1) << parada.err;
    const std::string comando = linhaApos(parada.err, "Para continuar: ");
    EXPECT_EQ(comando, "conversor run UnificaCadastroDuplicados " + planilha.string() +
                           " --from-row 3 --config " + std::filesystem::weakly_canonical(ini).string())
        << parada.err;

    const auto outroAntes = testsupport::databaseContents(outro);
    testsupport::writeWorkbook(planilha, celulas);  // the row mended
    const auto continuacao = clitest::executaComandoImpresso(comando, dir);
    ASSERT_EQ(continuacao.codigo, 0) << continuacao.err;
    EXPECT_EQ(testsupport::contentDifferences(testsupport::databaseContents(referencia),
                                              testsupport::databaseContents(db.path())),
              "");
    EXPECT_EQ(testsupport::contentDifferences(outroAntes, testsupport::databaseContents(outro)), "");
}

TEST_F(RetomadaDaLinhaDeComando, SigtermStopsAfterTheCurrentRowAndTheRunContinuesFromTheNext) {
    // Every tenth row merges a taxpayer; the others are listed with a long line each, so that the
    // run fills the pipe of its output and waits there, well before its last row, until the signal.
    constexpr int kUltima = 400;
    std::vector<int> duplicados;
    testsupport::WorkbookBuilder construtor;
    // 360 of the 400 rows print a line of over 1,000 characters, some 360,000 bytes. The script
    // reads 20,000 before the signal and a Linux pipe holds 65,536 by default, so the run blocks
    // at around row 100.
    const std::string longo(1000, 'x');
    for (int linha = 1; linha <= kUltima; ++linha) {
        // Rows 1, 11, 21 and so on to 391 merge taxpayers 2, 12, 22 and so on to 392, which makes
        // 40 merges spread on both sides of the stop.
        if (linha % 10 == 1) {
            duplicados.push_back(linha + 1);
            construtor.number(fmt::format("A{}", linha), linha + 1).number(fmt::format("B{}", linha), 1);
        } else {
            construtor.text(fmt::format("A{}", linha), longo);
        }
    }
    const auto planilha = dir / "pares.xlsx";
    construtor.save(planilha);
    // Only now is the list of duplicates complete, since the loop above fills it along with the
    // workbook.
    semeia(duplicados);
    const auto referencia = copiaDoBanco();
    const std::string argumentos =
        "run UnificaCadastroDuplicados " + aspas(planilha) + fmt::format(" --to-row {}", kUltima);
    // Listed rows do not make a run fail: this one lists 360 and still exits 0.
    ASSERT_EQ(conversor(argumentos + " --database " + aspas(referencia), dir).codigo, 0);

    // Read some of its output, send SIGTERM while it waits for the rest, then read the rest.
    const auto fila = dir / "saida.fifo";
    const auto script = dir / "interrompe.sh";
    // The run goes to the background, so $! is its process. The braces share one redirection,
    // which keeps the reading end open between head and cat; if it closed there, the run's next
    // write would meet a broken pipe. The final cat drains the output, so that a run blocked on
    // writing can finish its row and stop. The doubled braces are how fmt prints single ones.
    testsupport::writeFile(
        script,
        fmt::format("mkfifo {fila}\n"
                    "cd {trabalho}\n"
                    "{bin} {args} --database {db} >{fila} 2>{err} &\n"
                    "pid=$!\n"
                    "{{ head -c 20000 >/dev/null; kill -TERM $pid; cat >/dev/null; }} <{fila}\n"
                    "wait $pid\n"
                    "echo $? >{rc}\n",
                    fmt::arg("fila", aspas(fila)), fmt::arg("trabalho", aspas(clitest::pastaDeTrabalho(dir))),
                    fmt::arg("bin", CONVERSOR_BIN), fmt::arg("args", argumentos),
                    fmt::arg("db", aspas(db.path())), fmt::arg("err", aspas(dir / "err.txt")),
                    fmt::arg("rc", aspas(dir / "rc.txt"))));
    // This tells only that the script worked: its last command is echo, so the exit code of the
    // run itself is read from rc.txt.
    ASSERT_EQ(std::system(("sh " + aspas(script)).c_str()), 0);
    const std::string erro = testsupport::readFile(dir / "err.txt");
    EXPECT_NE(std::stoi(testsupport::readFile(dir / "rc.txt")), 0) << erro;
    EXPECT_NE(erro.find("interrompida pelo sinal SIGTERM"), std::string::npos) << erro;

    const std::string ultima = linhaApos(erro, "Última linha gravada: ");
    ASSERT_FALSE(ultima.empty()) << erro;
    // The 20,000 bytes read before the signal take about 20 long lines, so the run is past row 10
    // by then. The upper bound proves that it stopped early and left rows to continue.
    EXPECT_GT(std::stoi(ultima), 10);
    EXPECT_LT(std::stoi(ultima), kUltima);
    const std::string comando = linhaApos(erro, "Para continuar: ");
    // The command starts one row after the last written and keeps the original end: a stop at row
    // 97 would give --from-row 98 --to-row 400.
    EXPECT_NE(comando.find(fmt::format(" --from-row {} --to-row {}", std::stoi(ultima) + 1, kUltima)),
              std::string::npos)
        << erro;
    // The databases must still differ here; otherwise the equality at the end would hold even if
    // the continued run did nothing.
    EXPECT_NE(testsupport::contentDifferences(testsupport::databaseContents(referencia),
                                              testsupport::databaseContents(db.path())),
              "");

    const auto continuacao = clitest::executaComandoImpresso(comando, dir);
    ASSERT_EQ(continuacao.codigo, 0) << continuacao.err;
    EXPECT_EQ(testsupport::contentDifferences(testsupport::databaseContents(referencia),
                                              testsupport::databaseContents(db.path())),
              "");
}

TEST_F(RetomadaDaLinhaDeComando, AResumedRunDoesNotEmptyAgainTheTableItsRoutineReloads) {
    // cnae empties LI_CNAE before its rows; resumed, it must keep the rows its first run inserted.
    sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA) values (1, '9999999', 'antigo')");
    const auto referencia = copiaDoBanco();
    const std::vector<std::pair<std::string, std::string>> celulas{
        {"F1", "Subclasse"},        {"F2", "0111-3/01"},        {"G2", "Cultivo de arroz"},
        {"F3", "0111-3/02"},        {"G3", "Cultivo de milho"}, {"F4", "0111-3/03"},
        {"G4", "Cultivo de trigo"}, {"F5", "0112-1/01"},        {"G5", "Cultivo de algodão"}};
    const auto planilha = dir / "cnae.xlsx";
    testsupport::writeWorkbook(planilha, celulas);
    const std::string argumentos = "run cnae " + aspas(planilha) + " --to-row 10";
    ASSERT_EQ(conversor(argumentos + " --database " + aspas(referencia), dir).codigo, 0);

    // Row 4's code is refused by the database, a failure no cell shows before the rows.
    sql("alter table LI_CNAE add constraint CK_TESTE_RECUSA check (COD_CNA <> '0111303')");
    const auto parada = conversor(argumentos + " --database " + aspas(db.path()), dir);
    EXPECT_EQ(parada.codigo, 1) << parada.err;
    EXPECT_EQ(linhaApos(parada.err, "Última linha gravada: "), "3") << parada.err;
    EXPECT_EQ(coluna("select COD_CNA V from LI_CNAE order by COD_CNA"),
              (std::vector<std::string>{"0111301", "0111302"}));
    const std::string comando = linhaApos(parada.err, "Para continuar: ");
    EXPECT_NE(comando.find(" --from-row 4 --to-row 10 "), std::string::npos) << parada.err;

    sql("alter table LI_CNAE drop constraint CK_TESTE_RECUSA");
    const auto continuacao = clitest::executaComandoImpresso(comando, dir);
    ASSERT_EQ(continuacao.codigo, 0) << continuacao.err;
    EXPECT_EQ(testsupport::contentDifferences(testsupport::databaseContents(referencia),
                                              testsupport::databaseContents(db.path())),
              "");
}

// IndicedeCorrecao undoes the whole run on an error, so there is no row to continue from. The
// printed command has to be the full one, and --from-row is refused.
TEST_F(RetomadaDaLinhaDeComando, AnAllOrNothingRoutineWroteNothingAndIsRunAgainFromItsStart) {
    const auto referencia = copiaDoBanco();
    const std::vector<std::pair<std::string, std::string>> celulas{
        {"A2", "2024"}, {"B2", "JAN"}, {"C2", "1,5"}, {"B3", "FEV"},
        {"C3", "1,25"}, {"B4", "MAR"}, {"C4", "2"}};
    const auto planilha = dir / "indice.xlsx";
    testsupport::writeWorkbook(planilha, celulas);
    const std::string argumentos = "run IndicedeCorrecao " + aspas(planilha);
    ASSERT_EQ(conversor(argumentos + " --database " + aspas(referencia), dir).codigo, 0);

    // Taken before the failing run, to prove that the good rows 2 and 3 were not kept when row 4
    // failed.
    const auto antes = testsupport::databaseContents(db.path());
    auto comErro = celulas;
    comErro[6].second = "dois";  // C4 is no number
    testsupport::writeWorkbook(planilha, comErro);
    const auto parada = conversor(argumentos + " --database " + aspas(db.path()), dir);
    EXPECT_EQ(parada.codigo, 1) << parada.err;
    EXPECT_EQ(testsupport::contentDifferences(antes, testsupport::databaseContents(db.path())), "");
    EXPECT_NE(parada.err.find("Nenhuma linha foi gravada\nA rotina IndicedeCorrecao grava tudo ou nada"),
              std::string::npos)
        << parada.err;
    // No such line may be printed: continuing would suggest that some rows are already in the
    // database.
    EXPECT_EQ(linhaApos(parada.err, "Para continuar: "), "");
    const std::string comando = linhaApos(parada.err, "Para executar de novo: ");
    EXPECT_EQ(comando.find("--from-row"), std::string::npos) << parada.err;

    // Asks for the very row that failed, with the workbook still broken. A run that started would
    // fail at C4 with code 1, so code 2 shows that the option was refused first.
    const auto recusada = conversor(argumentos + " --from-row 4 --database " + aspas(db.path()), dir);
    EXPECT_EQ(recusada.codigo, 2);
    EXPECT_NE(recusada.err.find("grava tudo ou nada"), std::string::npos) << recusada.err;

    testsupport::writeWorkbook(planilha, celulas);
    const auto deNovo = clitest::executaComandoImpresso(comando, dir);
    ASSERT_EQ(deNovo.codigo, 0) << deNovo.err;
    EXPECT_EQ(testsupport::contentDifferences(testsupport::databaseContents(referencia),
                                              testsupport::databaseContents(db.path())),
              "");
}

// A slice that ran to its last row prints the command for the rest of the rows, which runs as
// printed; the last progress line and the summary say up to where the work is written.
TEST_F(RetomadaDaLinhaDeComando, ASliceThatRanToItsEndPrintsTheCommandForTheRest) {
    semeia({2, 3, 4});
    const auto referencia = copiaDoBanco();
    const auto planilha = dir / "pares.xlsx";
    testsupport::writeWorkbook(planilha, paresAte(3));
    unificaDeUmaVez(planilha, referencia);
    if (HasFatalFailure()) return;

    // The slice covers rows 1 and 2 of 3 and ends by itself, so it exits 0, yet it still has to
    // say how to do row 3.
    const auto fatia = conversor(
        "run UnificaCadastroDuplicados " + aspas(planilha) + " --to-row 2 --database " + aspas(db.path()),
        dir);
    ASSERT_EQ(fatia.codigo, 0) << fatia.err;
    EXPECT_NE(fatia.err.find("fim: linha 2  gravadas até 2\n"), std::string::npos) << fatia.err;
    EXPECT_NE(fatia.err.find("  gravadas até a linha 2\n"), std::string::npos) << fatia.err;
    const std::string comando = linhaApos(fatia.err, "Para continuar: ");
    // Here --to-row is dropped: the slice asked for is finished, and what remains goes to the
    // routine's last row. After a stop inside a slice, the end is kept instead.
    EXPECT_EQ(comando, "conversor run UnificaCadastroDuplicados " + planilha.string() +
                           " --from-row 3 --database " + db.path().string())
        << fatia.err;
    const auto resto = clitest::executaComandoImpresso(comando, dir);
    ASSERT_EQ(resto.codigo, 0) << resto.err;
    EXPECT_EQ(testsupport::contentDifferences(testsupport::databaseContents(referencia),
                                              testsupport::databaseContents(db.path())),
              "");
}

// A stop before any row was written still tells what was written before the rows.
TEST_F(RetomadaDaLinhaDeComando, AStopAfterTheTableWasEmptiedSaysSoInsteadOfNothingWritten) {
    sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA) values (1, '9999999', 'antigo')");
    const auto planilha = dir / "cnae.xlsx";
    sql("alter table LI_CNAE add constraint CK_TESTE_RECUSA check (COD_CNA <> '0111301')");
    testsupport::writeWorkbook(planilha, {{"F2", "0111-3/01"}, {"G2", "Cultivo de trigo"}});
    const auto parada = conversor("run cnae " + aspas(planilha) + " --database " + aspas(db.path()), dir);
    EXPECT_EQ(parada.codigo, 1) << parada.err;
    EXPECT_EQ(linhaApos(parada.err, "Gravado antes das linhas: "),
              "apaga todas as linhas de LI_CNAE (1 linhas alteradas)")
        << parada.err;
    EXPECT_EQ(parada.err.find("Nenhuma linha foi gravada"), std::string::npos) << parada.err;
    EXPECT_NE(parada.err.find("Nenhuma linha da planilha foi gravada\n"), std::string::npos) << parada.err;
    EXPECT_EQ(linhaApos(parada.err, "Para executar de novo: "),
              "conversor run cnae " + planilha.string() + " --database " + db.path().string())
        << parada.err;
    EXPECT_TRUE(coluna("select COD_CNA V from LI_CNAE").empty());
}

}  // namespace
