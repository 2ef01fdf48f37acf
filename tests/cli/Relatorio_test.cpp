// conversor run --report: the report of a run of the merge, as CSV and as the input workbook with
// the report's columns, and the dry run that shows what a run would change.

#include <gtest/gtest.h>

#include "cli/ConversorProcesso.h"
#include "planilha/Planilha.h"
#include "support/WorkbookBuilder.h"
#include "support/database/DatabaseContents.h"
#include "support/database/FormFixture.h"

namespace {

using clitest::aspas;
using clitest::conversor;

class RelatorioDaLinhaDeComando : public testsupport::FormFixture {
  protected:
    void SetUp() override {
        contribuinte("000000001");
        contribuinte("000000010");
        // The duplicate 10 is named by three columns.
        sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT, COD_CNTC_IPT) values "
            "(1, 'I1', '000000010', '000000010')");
        sql("insert into FI_DIVIDA (COD_EMP_DIV, COD_DIV, COD_CNT_DIV) values (1, 1, '000000010')");
    }
    void contribuinte(const std::string& codigo) {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)", {codigo});
    }
    std::string comum() const { return " --database " + aspas(db.path()); }

    // Row 1 merges 10 into 1, row 2 has nothing in A, row 3 lacks the kept code, row 4 holds a
    // character the database cannot store; C and D hold cells the routine does not read.
    std::filesystem::path planilhaDeTodosOsDesfechos() {
        const auto caminho = dir / "pares.xlsx";
        testsupport::WorkbookBuilder()
            .number("A1", 10)
            .number("B1", 1)
            .numberWithBuiltInFormat("C1", 45366, 14)
            .number("D1", 2.5)
            .text("B2", "5")
            .text("A3", "11")
            .text("A4", "→4")
            .text("B4", "1")
            .text("C6", "depois")
            .save(caminho);
        return caminho;
    }
};

TEST_F(RelatorioDaLinhaDeComando, TheCsvReportAccountsForEveryRowOfTheRun) {
    const auto planilha = planilhaDeTodosOsDesfechos();
    const auto relatorio = dir / "relatorio.csv";
    const auto saida = conversor("run UnificaCadastroDuplicados " + aspas(planilha) +
                                     " --to-row 6 --report " + aspas(relatorio) + comum(),
                                 dir);
    EXPECT_EQ(saida.codigo, 1) << saida.err;
    EXPECT_EQ(saida.out, "Linha 3: código a manter (coluna B) vazio; 000000011 não foi unificado\n");
    EXPECT_NE(saida.err.find("linhas lidas: 4  aplicadas: 1  ignoradas: 1  listadas: 1  instruções: 106"),
              std::string::npos)
        << saida.err;
    EXPECT_NE(saida.err.find("Relatório gravado: " + relatorio.string()), std::string::npos) << saida.err;

    const auto linhas = clitest::leCsv(testsupport::readFile(relatorio));
    ASSERT_EQ(linhas.size(), 6u);
    using L = std::vector<std::string>;
    EXPECT_EQ(linhas[0], (L{"Linha", "Chave", "Células lidas", "Desfecho", "Mensagem", "Instruções",
                            "Linhas alteradas", "Mudanças"}));
    // The kept code looked up, 103 updates (three of them changed a row) and the delete: the key is
    // the taxpayer removed, and each change is told before and after, per table.
    EXPECT_EQ(linhas[1], (L{"1", "1 / 000000010", "A1=\"10\"; B1=\"1\"", "aplicada", "", "105", "4",
                            "FI_DIVIDA [COD_EMP_DIV=1, COD_DIV=1]: COD_CNT_DIV 000000010 → 000000001 | "
                            "IP_CAD_IPTU [COD_EMP_IPT=1, COD_IPT=I1]: COD_CNT_IPT 000000010 → 000000001 | "
                            "IP_CAD_IPTU [COD_EMP_IPT=1, COD_IPT=I1]: COD_CNTC_IPT 000000010 → 000000001 | "
                            "GR_CONTRIBUINTES: excluída COD_EMP_CNT=1, COD_CNT=000000010"}));
    // An ignored row says why.
    EXPECT_EQ(linhas[2], (L{"2", "", "A2=\"\"; B2=\"5\"", "ignorada",
                            "coluna A vazia: nenhum contribuinte a unificar", "0", "0", ""}));
    EXPECT_EQ(linhas[3],
              (L{"3", "", "A3=\"11\"; B3=\"\"", "listada",
                 "Linha 3: código a manter (coluna B) vazio; 000000011 não foi unificado", "0", "0", ""}));
    ASSERT_EQ(linhas[4].size(), 8u);
    EXPECT_EQ(linhas[4][0], "4");
    EXPECT_EQ(linhas[4][3], "falhou");
    EXPECT_EQ(linhas[4][4].rfind("UnificaCadastroDuplicados: Linha 4, célula A4 (\"→4\"): ", 0), 0u)
        << linhas[4][4];
    EXPECT_NE(saida.err.find(linhas[4][4]), std::string::npos);  // the message the run showed
    EXPECT_EQ(linhas[4][5], "1");                                // the kept code was looked up
    EXPECT_EQ(linhas[4][6], "0");
    // Nothing in A or B after row 4: the rows not reached after it are one record.
    EXPECT_EQ(
        linhas[5],
        (L{"5 a 6", "", "", "não alcançada",
           "linhas vazias, não alcançadas: nada nas colunas que a rotina lê depois da linha 4", "", "", ""}));

    EXPECT_EQ(coluna("select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT"),
              std::vector<std::string>{"000000001"});
    EXPECT_EQ(valor("select COD_CNT_IPT || '/' || COD_CNTC_IPT V from IP_CAD_IPTU"), "000000001/000000001");
}

TEST_F(RelatorioDaLinhaDeComando, TheXlsxReportIsTheWorkbookWithTheReportsColumnsAndReopens) {
    const auto planilha = planilhaDeTodosOsDesfechos();
    const auto relatorio = dir / "relatorio.xlsx";
    const auto saida = conversor("run UnificaCadastroDuplicados " + aspas(planilha) +
                                     " --to-row 6 --report " + aspas(relatorio) + comum(),
                                 dir);
    ASSERT_EQ(saida.codigo, 1) << saida.err;

    const auto lida = planilha::Planilha::open(relatorio);
    const auto original = planilha::Planilha::open(planilha);
    // The routine starts at row 1, so the report's header takes a row of its own above the
    // workbook's: every row moves one down, and the column "Linha" keeps the workbook's number.
    original.forEachCell([&](planilha::CellRef ref, const planilha::Cell& celula) {
        const planilha::CellRef abaixo{ref.row + 1, ref.col};
        EXPECT_EQ(lida.cell(abaixo).kind, celula.kind) << planilha::formatAddress(ref);
        EXPECT_EQ(lida.text(planilha::formatAddress(abaixo)), original.text(planilha::formatAddress(ref)));
    });
    EXPECT_EQ(lida.text("C2"), "15/03/2024");
    for (const auto& [endereco, texto] : std::vector<std::pair<std::string, std::string>>{
             {"E1", "Linha"},
             {"F1", "Chave"},
             {"K1", "Linhas alteradas"},
             {"E2", "1"},
             {"H2", "aplicada"},
             {"J2", "105"},
             {"K2", "4"},
             {"H4", "listada"},
             {"E5", "4"},
             {"H5", "falhou"},
             {"E6", "5 a 6"},
             {"H6", "não alcançada"},
             {"C7", "depois"},
         }) {
        EXPECT_EQ(lida.text(endereco), texto) << endereco;
    }
    EXPECT_EQ(lida.text("E8"), "");
}

TEST_F(RelatorioDaLinhaDeComando, ADryRunReportEqualsTheRealRunsAndWritesNothing) {
    // Row 2 names a duplicate that does not exist: its merge changes no row, and the report shows it.
    const auto planilha = dir / "pares.xlsx";
    testsupport::writeWorkbook(planilha,
                               {{"A1", "10"}, {"B1", "1"}, {"A2", "99"}, {"B2", "1"}, {"A3", "12"}});
    const auto copia = dir / "copia.fdb";
    std::filesystem::copy_file(db.path(), copia);
    const auto antes = testsupport::databaseContents(db.path());

    const auto simulacao = dir / "simulacao.csv";
    const auto seca = conversor("run UnificaCadastroDuplicados " + aspas(planilha) + " --dry-run --report " +
                                    aspas(simulacao) + comum(),
                                dir);
    ASSERT_EQ(seca.codigo, 0) << seca.err;
    EXPECT_EQ(testsupport::contentDifferences(antes, testsupport::databaseContents(db.path())), "");

    const auto real = dir / "real.csv";
    const auto gravada = conversor("run UnificaCadastroDuplicados " + aspas(planilha) + " --report " +
                                       aspas(real) + " --database " + aspas(copia),
                                   dir);
    ASSERT_EQ(gravada.codigo, 0) << gravada.err;
    EXPECT_NE(testsupport::contentDifferences(antes, testsupport::databaseContents(copia)), "");

    // The same records, but that a dry run's rows would be applied.
    std::string textoSimulado = testsupport::readFile(simulacao);
    EXPECT_NE(textoSimulado.find(";seria aplicada;"), std::string::npos);
    EXPECT_EQ(textoSimulado.find(";aplicada;"), std::string::npos);
    for (std::size_t onde; (onde = textoSimulado.find(";seria aplicada;")) != std::string::npos;)
        textoSimulado.replace(onde, 16, ";aplicada;");
    EXPECT_EQ(textoSimulado, testsupport::readFile(real));
    const auto linhas = clitest::leCsv(textoSimulado);
    ASSERT_EQ(linhas.size(), 5u);  // the header, rows 1 to 3 and the empty rows 4 to 4404
    EXPECT_EQ(linhas[1][6], "4");
    EXPECT_EQ(linhas[2][3], "aplicada");
    EXPECT_EQ(linhas[2][6], "0");  // nothing to merge: the duplicate does not exist
    EXPECT_EQ(linhas[3][3], "listada");
    EXPECT_EQ(linhas[4][0], "4 a 4404");
    EXPECT_EQ(linhas[4][3], "ignorada");
    EXPECT_EQ(linhas[4][4], "linhas vazias: nada nas colunas que a rotina lê depois da linha 3");
}

TEST_F(RelatorioDaLinhaDeComando, ReportsAndRowsThatCannotBeHonouredAreUsageErrors) {
    const auto planilha = dir / "pares.xlsx";
    testsupport::writeWorkbook(planilha, {{"A1", "10"}, {"B1", "1"}});
    const std::string rotina = "run UnificaCadastroDuplicados " + aspas(planilha);
    struct Caso {
        std::string argumentos;
        std::string mensagem;
    } casos[] = {
        {rotina + " --report " + aspas(dir / "r.txt"),
         "--report: o relatório deve ser um arquivo .xlsx ou .csv"},
        {rotina + " --report " + aspas(planilha), "não pode ser gravado sobre a planilha lida"},
        // Checked before the run: a report that could not be written would be lost after it.
        {rotina + " --report " + aspas(dir / "nao-existe" / "r.csv"), "a pasta do relatório não existe"},
        {rotina + " --report " + aspas(dir / "pasta.csv"), "é uma pasta"},
        {rotina + " --from-row 4405",
         "A linha inicial 4405 está fora das linhas da rotina UnificaCadastroDuplicados (1 a 4404)"},
        {rotina + " --from-row 9 --to-row 3", "A linha inicial 9 vem depois da linha final 3"},
        {rotina + " --from-row 0", "--from-row"},
        {"run VerificaContribuintes --from-row 2", "não percorre as linhas de uma planilha"},
    };
    std::filesystem::create_directory(dir / "pasta.csv");
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.argumentos);
        const auto saida = conversor(caso.argumentos + comum(), dir);
        EXPECT_EQ(saida.codigo, 2) << saida.err;
        EXPECT_NE(saida.err.find(caso.mensagem), std::string::npos) << saida.err;
    }
    EXPECT_EQ(coluna("select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT"),
              (std::vector<std::string>{"000000001", "000000010"}));
    EXPECT_TRUE(planilha::Planilha::open(planilha).cellCount() == 2);
}

}  // namespace
