#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/ConsoleDisplay.h"
#include "planilha/Planilha.h"
#include "planilha/RawXlsx.h"
#include "platform/Platform.h"
#include "principal/SobreARotina.h"
#include "support/Signals.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the conversor binary with a shell command line; stdout and stderr are captured apart.
// `before` goes in front of the command (a folder to work in, the environment). It works in an
// empty folder of the test's own, where the reports of runs without a settings file are kept.
Result conversor(const std::string& arguments, const testsupport::TempDir& dir,
                 const std::string& before = "") {
    const auto out = dir / "stdout.txt";
    const auto err = dir / "stderr.txt";
    std::filesystem::create_directories(dir / "trabalho");
    const std::string command = "cd '" + (dir / "trabalho").string() + "' && " + before +
                                std::string(CONVERSOR_BIN) + " " + arguments + " >" + out.string() + " 2>" +
                                err.string();
    const int status = std::system(command.c_str());
    return {platform::exitCodeOf(status), testsupport::readFile(out), testsupport::readFile(err)};
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

class Conversor : public testsupport::FormFixture {
  protected:
    void SetUp() override {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
        workbook = dir / "pares.xlsx";
        testsupport::writeWorkbook(workbook, {{"A1", "1"}, {"B1", "2"}, {"A2", "7"}, {"B2", ""}});
    }
    std::string taxpayers() { return valor("select list(COD_CNT, ',') V from GR_CONTRIBUINTES"); }

    std::filesystem::path workbook;
};

TEST_F(Conversor, RunPrintsTheListAndTheClosingMessageAndExitsZero) {
    const auto result = conversor(
        "run UnificaCadastroDuplicados " + quoted(workbook) + " --database " + quoted(db.path()), dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Linha 2: código a manter (coluna B) vazio; 000000007 não foi unificado\nQuantidade 1\n");
    EXPECT_NE(result.err.find("linhas lidas: 2  aplicadas: 1  ignoradas: 0  listadas: 1  instruções: 105"),
              std::string::npos)
        << result.err;
    // The rows the routine walks after the workbook's last are said apart, not read.
    EXPECT_NE(result.err.find(
                  "linhas vazias percorridas: 4402 (nada nas colunas que a rotina lê depois da linha 2)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(taxpayers(), "000000002");
}

TEST_F(Conversor, ADryRunPrintsTheSameAndWritesNothing) {
    const auto result = conversor(
        "run UnificaCadastroDuplicados " + quoted(workbook) + " --dry-run --database " + quoted(db.path()),
        dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Linha 2: código a manter (coluna B) vazio; 000000007 não foi unificado\nQuantidade 1\n");
    EXPECT_NE(result.err.find("simulação"), std::string::npos) << result.err;
    const auto stored = coluna("select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT");
    EXPECT_EQ(stored, (std::vector<std::string>{"000000001", "000000002"}));
}

// Bad measures at rows 101, 601 and 1101: one dry run names all three with their cells, counts
// them, exits 1 and changes nothing.
TEST_F(Conversor, ADryRunNamesEveryRowThatWouldFailAndExitsOne) {
    std::vector<std::pair<std::string, std::string>> celulas;
    for (int linha : {100, 101, 600, 601, 1100, 1101}) {
        const std::string numero = std::to_string(linha);
        const std::string chave = std::string(9 - numero.size(), '0') + numero;
        sql("insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, TOTAREAS_EDIF_IPT) values (1, ?, 200)", {chave});
        sql("insert into IP_CAD_AREAS (COD_ARE, COD_EMP_ARE, TP_ARE, COD_IPT_ARE, COD_ZNA_ARE, MEDIDA_ARE, "
            "AUTAREAE_ARE) values (?, 1, 'E', ?, '00001', 80, 80)",
            {std::int64_t{linha}, chave});
        celulas.emplace_back("A" + numero, numero);
        celulas.emplace_back("B" + numero, linha % 100 == 1 ? "9O,5" : "95");
    }
    const auto medidas = dir / "medidas.xlsx";
    testsupport::writeWorkbook(medidas, celulas);
    const auto result = conversor(
        "run RecadastramentoTresmarco " + quoted(medidas) + " --dry-run --database " + quoted(db.path()),
        dir);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("RecadastramentoTresmarco concluída; 3 linhas falhariam (simulação: nada foi "
                              "gravado)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("seriam aplicadas: 3  ignoradas: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("  falhariam: 3  "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("  com erro: linhas 101, 601, 1101\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("  a execução real pararia na linha 101\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(
                  "Linhas que falhariam:\n"
                  "  RecadastramentoTresmarco: Linha 101, célula B101 (\"9O,5\"): '9O,5' is not a valid "
                  "floating point value\n"
                  "  RecadastramentoTresmarco: Linha 601, célula B601 (\"9O,5\"): '9O,5' is not a valid "
                  "floating point value\n"
                  "  RecadastramentoTresmarco: Linha 1101, célula B1101 (\"9O,5\"): '9O,5' is not a "
                  "valid floating point value\n"),
              std::string::npos)
        << result.err;

    // The report names each row with its cell and value (quotes doubled in the CSV).
    const auto relatorio = dir / "medidas.csv";
    const auto comRelatorio =
        conversor("run RecadastramentoTresmarco " + quoted(medidas) + " --dry-run --report " +
                      quoted(relatorio) + " --database " + quoted(db.path()),
                  dir);
    EXPECT_EQ(comRelatorio.exitCode, 1) << comRelatorio.err;
    const std::string csv = testsupport::readFile(relatorio);
    for (const char* linha : {"101", "601", "1101"})
        EXPECT_NE(csv.find(std::string("RecadastramentoTresmarco: Linha ") + linha + ", célula B" + linha +
                           " (\"\"9O,5\"\"): '9O,5' is not a valid floating point value\""),
                  std::string::npos)
            << csv;
    EXPECT_EQ(valor("select count(*) V from IP_CAD_AREAS where MEDIDA_ARE <> 80"), "0");
    EXPECT_EQ(valor("select count(*) V from IP_HIS_ALTERACOES"), "0");
}

TEST_F(Conversor, ARunThatStopsExitsOneWithTheMessageOnStderr) {
    const auto result = conversor("run UnificaCadastroDuplicados " + quoted(dir / "nao-existe.xlsx") +
                                      " --database " + quoted(db.path()),
                                  dir);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("nao-existe.xlsx"), std::string::npos) << result.err;
}

TEST_F(Conversor, UsageAndSettingsErrorsExitTwo) {
    struct Case {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"run NaoExiste " + quoted(workbook), "Rotina desconhecida"},
        {"run UnificaCadastroDuplicados", "precisa do caminho de uma planilha"},
        {"run VerificaContribuintes " + quoted(workbook), "não lê planilha"},
        {"run UnificaCadastroDuplicados " + quoted(workbook) + " --config " + quoted(dir / "nao.ini"),
         "nao.ini\" não existe"},
        {"run UnificaCadastroDuplicados " + quoted(workbook) + " --config " + quoted(dir.path()),
         "é uma pasta"},
        {"run UnificaCadastroDuplicados " + quoted(workbook) + " --database ''", "--database vazio"},
        {"", ""},
        {"run", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto result = conversor(c.arguments, dir);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(taxpayers(), "000000001,000000002");
}

// A mistake in the settings stops the run before anything runs, instead of falling back to the
// built-in database; so do a settings file and a password file that cannot be used.
TEST_F(Conversor, SettingsMistakesExitTwoBeforeAnyStatement) {
    const auto ini = dir / "conversor.ini";
    const std::string banco = "database = " + db.path().string() + "\n";
    struct Case {
        std::string content;
        std::string message;
    } cases[] = {
        {"[database]\ndatabse = " + db.path().string() + "\n", "linha 2: chave desconhecida \"databse\""},
        {"[database]\n" + banco + "[form]\nworbook = a.xls\n", "linha 4: chave desconhecida \"worbook\""},
        {"[databse]\n" + banco, "linha 1: seção desconhecida [databse]"},
        {"[database]\n" + banco + "Password = s3gr3d0\n", "linha 3: a senha não pode ficar"},
        {"[database]\ndatabase = localhost/1:/dados/yra.fdb\npassword_file = " +
             (dir / "sem-senha").string() + "\n",
         "sem-senha\" não existe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        testsupport::writePrivateFile(ini, c.content);
        const auto result =
            conversor("run UnificaCadastroDuplicados " + quoted(workbook) + " --config " + quoted(ini), dir);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Linha "), std::string::npos) << result.err;  // no row prefix
        EXPECT_EQ(result.err.find("s3gr3d0"), std::string::npos) << result.err;
    }
    // CONVERSOR_CONFIG naming a file that is not there.
    const auto missing = conversor("run UnificaCadastroDuplicados " + quoted(workbook), dir,
                                   "CONVERSOR_CONFIG=" + quoted(dir / "outro.ini") + " ");
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    EXPECT_NE(missing.err.find("outro.ini\" não existe (indicado por CONVERSOR_CONFIG)"), std::string::npos)
        << missing.err;
    // A settings file others can read.
    testsupport::writeFile(ini, "[database]\n" + banco);
    std::filesystem::permissions(ini, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    const auto shared =
        conversor("run UnificaCadastroDuplicados " + quoted(workbook) + " --config " + quoted(ini), dir);
    EXPECT_EQ(shared.exitCode, 2) << shared.err;
    EXPECT_NE(shared.err.find("chmod 600 " + ini.string()), std::string::npos) << shared.err;
    EXPECT_EQ(taxpayers(), "000000001,000000002");
}

// Every run says on stderr, before its first statement, which database it uses and why.
TEST_F(Conversor, EveryRunSaysWhichDatabaseItUsesAndWhereThatCameFrom) {
    const auto byOption = conversor(
        "run UnificaCadastroDuplicados " + quoted(workbook) + " --dry-run --database " + quoted(db.path()),
        dir);
    EXPECT_EQ(byOption.exitCode, 0) << byOption.err;
    EXPECT_EQ(byOption.err.rfind("Banco de dados: arquivo " + db.path().string() +
                                     " (motor embarcado); origem: opção --database\n",
                                 0),
              0u)
        << byOption.err;

    const auto ini = dir / "config.ini";
    testsupport::writePrivateFile(ini,
                                  "; o banco de testes\n[Database]\nDatabase = " + db.path().string() + "\n");
    const auto byFile = conversor("run UnificaCadastroDuplicados " + quoted(workbook) + " --dry-run", dir,
                                  "CONVERSOR_CONFIG=" + quoted(ini) + " ");
    EXPECT_EQ(byFile.exitCode, 0) << byFile.err;
    EXPECT_EQ(byFile.err.rfind("Banco de dados: arquivo " + db.path().string() +
                                   " (motor embarcado); origem: \"" + ini.string() + "\", linha 3\n",
                               0),
              0u)
        << byFile.err;

    // Nothing names a database: the built-in one, said so. The workbook is missing, so the run
    // stops before its first statement.
    testsupport::TempDir empty;
    const auto byDefault = conversor("run UnificaCadastroDuplicados " + quoted(dir / "nao-existe.xlsx"), dir,
                                     "cd " + quoted(empty.path()) + " && env -u CONVERSOR_CONFIG ");
    EXPECT_EQ(byDefault.exitCode, 1) << byDefault.err;
    EXPECT_EQ(byDefault.err.rfind("Banco de dados: servidor localhost/3050, banco "
                                  "C:/QUANTERA/BANCOS/YRA7/SGB_DADOS/YRADADOS.FDB; origem: padrão embutido\n",
                                  0),
              0u)
        << byDefault.err;
}

TEST_F(Conversor, TheSettingsFileNamesTheDatabase) {
    const auto ini = dir / "conversor.ini";
    testsupport::writePrivateFile(ini, "[database]\ndatabase = " + db.path().string() + "\n");
    const auto result =
        conversor("run UnificaCadastroDuplicados " + quoted(workbook) + " --config " + quoted(ini), dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(taxpayers(), "000000002");
}

TEST_F(Conversor, ListShowsEveryRoutineWithItsWorkbookAndDescription) {
    const auto result = conversor("list", dir);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("UnificaCadastroDuplicados\tplanilha\tUnifica contribuintes"),
              std::string::npos);
    EXPECT_NE(result.out.find("VerificaDiferenca\tsem planilha\t"), std::string::npos);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 31);
}

// describe prints the text the form shows in "Sobre esta rotina": what the declaration says.
TEST_F(Conversor, DescribeShowsWhatTheRoutineReadsWritesAndDoesBeforeItsRows) {
    const auto result = conversor("describe cnae", dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, principal::sobreARotina(*principal::encontraRotina("cnae")));
    for (const char* linha :
         {"cnae - Recarrega a tabela de códigos CNAE\n",
          "Planilha: a primeira planilha da pasta, linhas 2 a 29999\n",
          "\n  F   código CNAE, gravado só com os dígitos;", "\n  G   descrição do código",
          "\n  - apaga todas as linhas de LI_CNAE, depois de abrir a planilha",
          "\nTabelas gravadas:\n  inclui LI_CNAE\n  apaga  LI_CNAE\n", "\nRetomada: sim:"})
        EXPECT_NE(result.out.find(linha), std::string::npos) << linha << "\n" << result.out;
    EXPECT_EQ(result.err, "");

    // The name is found as conversor run finds it, without regard to case.
    EXPECT_EQ(conversor("describe QUEBRANTIL", dir).out,
              principal::sobreARotina(*principal::encontraRotina("Quebrantil")));

    // An unknown name gets the suggestion conversor run gives.
    for (const char* comando : {"describe", "run"}) {
        const auto unknown = conversor(std::string(comando) + " cane", dir);
        EXPECT_EQ(unknown.exitCode, 2);
        EXPECT_EQ(unknown.out, "");
        EXPECT_EQ(unknown.err.rfind("Rotina desconhecida: cane; você quis dizer cnae? (conversor list mostra "
                                    "as rotinas)\n",
                                    0),
                  0u)
            << unknown.err;
    }
    EXPECT_EQ(conversor("describe", dir).exitCode, 2);
}

// A routine that writes many tables lists them after its rows, one a line; a key the routine pads
// is shown padded.
TEST_F(Conversor, DescribeListsManyTablesAfterTheRows) {
    const auto result = conversor(
        "describe UnificaCadastroDuplicados " + quoted(workbook) + " --database " + quoted(db.path()), dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto tabelas = principal::tabelasGravadas(*principal::encontraRotina("UnificaCadastroDuplicados"));
    ASSERT_GT(tabelas.size(), 3u);
    const std::string resumo = fmt::format(
        "\n  Tabelas gravadas: {}, com as linhas que têm agora no fim desta prévia\n  Linhas com dados: 2 ",
        tabelas.size());
    const std::string linha1 =
        "\n  Linha 1\n    A1 (código do contribuinte duplicado): \"1\" → \"000000001\"\n";
    const std::string fim = "\n  Tabelas gravadas, com as linhas que têm agora:\n";
    for (const std::string& trecho :
         {resumo, linha1, fim, std::string("\n    GR_CONTRIBUINTES         2 linhas\n")})
        EXPECT_NE(result.out.find(trecho), std::string::npos) << trecho << "\n---\n" << result.out;
    EXPECT_LT(result.out.find(linha1), result.out.find(fim));
}

// cnae over a table of three codes, with a character WIN1252 has not at G7.
class ConversorCnae : public Conversor {
  protected:
    void SetUp() override {
        for (const char* codigo : {"0111301", "0111302", "0111303"})
            sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, ?, 'x', "
                "'N')",
                {std::string(codigo)});
        cnae = dir / "cnae.xlsx";
        testsupport::writeWorkbook(cnae, {{"F1", "Subclasse"},
                                          {"F2", "0112-1/01"},
                                          {"G2", "Cultivo de algodão"},
                                          {"G3", "sem código"},
                                          {"F7", "0115-6/00"},
                                          {"G7", "Cultivo de fumo \xF0\x9F\x98\x80"}});
    }
    std::vector<std::string> codigos() { return coluna("select COD_CNA V from LI_CNAE order by COD_CNA"); }
    std::filesystem::path cnae;
};

// The run stops before it empties the table, naming the cell; the codes stay.
TEST_F(ConversorCnae, ACellThatCannotBeWrittenStopsTheRunBeforeTheTableIsEmptied) {
    const auto result = conversor("run cnae " + quoted(cnae) + " --database " + quoted(db.path()), dir);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("cnae: antes das linhas: a planilha não foi carregada e nada foi apagado: 1 "
                              "célula"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Linha 7, célula G7 (\"Cultivo de fumo \xF0\x9F\x98\x80\")"), std::string::npos)
        << result.err;
    EXPECT_EQ(codigos(), (std::vector<std::string>{"0111301", "0111302", "0111303"}));
}

// describe with a workbook shows it as the routine will read it, and what the tables hold now.
TEST_F(ConversorCnae, DescribeWithAWorkbookShowsItsFirstRowsAsTheRoutineReadsThem) {
    const auto result = conversor("describe cnae " + quoted(cnae) + " --database " + quoted(db.path()), dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind(principal::sobreARotina(*principal::encontraRotina("cnae")), 0), 0u);
    for (const std::string& linha : {
             "\nPrévia da planilha " + cnae.string() + " (como a rotina lerá):\n",
             std::string("\n  Linhas com dados: 3 (das linhas 2 a 29999)\n"),
             std::string("\n  Linha 2\n    F2 (código CNAE): \"0112-1/01\" → \"0112101\"\n    G2 (descrição "
                         "do código): \"Cultivo de algodão\" → \"Cultivo de algodão\"\n"),
             std::string(
                 "\n  Linha 3: ignorada, a sua célula-chave está vazia\n    F3 (código CNAE): \"\" → vazia\n"
                 "  Linha 7\n"),
             std::string(
                 "\n    G7 (descrição do código): \"Cultivo de fumo \xF0\x9F\x98\x80\" → não pode ser "
                 "gravada: o caractere \"\xF0\x9F\x98\x80\" (U+1F600)"),
             std::string(" (como a rotina lerá):\n  Tabelas gravadas, com as linhas que têm agora: LI_CNAE 3 "
                         "linhas\n  Linhas com dados: 3"),
         })
        EXPECT_NE(result.out.find(linha), std::string::npos) << linha << "\n---\n" << result.out;
    EXPECT_EQ(codigos().size(), 3u);
}

TEST_F(Conversor, CellsPreviewsTheFirstSheet) {
    const auto path = dir / "previa.xlsx";
    testsupport::WorkbookBuilder()
        .text("A1", "linha 1\nlinha 2\tfim\\")
        .number("B1", 1.5)
        .numberWithBuiltInFormat("C2", 45366.5, 14)
        .save(path);
    const auto result = conversor("cells " + quoted(path), dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "A1\ttext\tlinha 1\\nlinha 2\\tfim\\\\\nB1\tnumber\t1,5\nC2\tdate\t15/03/2024 12:00:00\n");

    const auto missing = conversor("cells " + quoted(dir / "nada.xlsx"), dir);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nada.xlsx"), std::string::npos);
}

// A formula kept without its result is an error cell in the preview, with the text a routine
// that reads it would stop with.
TEST_F(Conversor, CellsShowsAFormulaWithoutItsValueAsAnError) {
    const auto path = dir / "formula.xlsx";
    rawxlsx::write(path,
                   rawxlsx::package(rawxlsx::worksheet(
                       "<row r=\"1\"><c r=\"A1\"><f>B1*2</f><v></v></c><c r=\"B1\"><v>2</v></c></row>")));
    const auto result = conversor("cells " + quoted(path), dir);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "A1\terror\t" + std::string(planilha::kFormulaWithoutValue) + "\nB1\tnumber\t2\n");
}

TEST_F(Conversor, CreateDatabaseRefusesAnExistingFile) {
    const auto path = dir / "novo.fdb";
    EXPECT_EQ(conversor("create-database " + quoted(path), dir).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    const auto again = conversor("create-database " + quoted(path), dir);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("já existe"), std::string::npos) << again.err;
}

// Ctrl-C, SIGTERM and SIGHUP end a run cleanly, with an exit code that tells an interruption
// (128 + the signal) from a data error (1). The run reads its workbook from a pipe, so that the
// signal comes while it waits, before its first row (the run model's own tests stop one between
// rows): nothing is written.
TEST_F(Conversor, ASignalEndsTheRunCleanlyWithItsOwnExitCode) {
    const auto pares = dir / "pares-pronto.xlsx";
    testsupport::writeWorkbook(pares, {{"A1", "1"}, {"B1", "2"}});
    struct Case {
        const char* signal;
        int exitCode;
        const char* name;
    } cases[] = {{"INT", 130, "SIGINT (Ctrl-C)"}, {"TERM", 143, "SIGTERM"}, {"HUP", 129, "SIGHUP"}};
    std::string notRun;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // Ignored since this program started (SIGHUP under nohup): the run inherits that and rightly
        // keeps it ignored, so the signal cannot stop it.
        if (testsupport::signalIgnored(c.signal)) {
            notRun += std::string(notRun.empty() ? "" : ", ") + "SIG" + c.signal;
            continue;
        }
        const auto err = dir / "stderr.txt";
        const auto pipe = dir / "planilha.xlsx";
        // Left from the case before, the line waited for below would be seen before this run wrote it.
        std::filesystem::remove(err);
        std::filesystem::remove(pipe);
        // Job control on: the run gets the signal as it would from a terminal (a background job of a
        // plain script ignores SIGINT).
        std::filesystem::create_directories(dir / "trabalho");
        const std::string script = "set -m; cd " + quoted(dir / "trabalho") + "; mkfifo " + quoted(pipe) +
                                   "; " + std::string(CONVERSOR_BIN) + " run UnificaCadastroDuplicados " +
                                   quoted(pipe) + " --database " + quoted(db.path()) + " >/dev/null 2>" +
                                   quoted(err) + " & until grep -q " + "'^Banco de dados' " + quoted(err) +
                                   " 2>/dev/null; do sleep 0.02; done; kill -" + c.signal +
                                   " $!; sleep 0.2; timeout 20 sh -c 'cat \"$0\" >\"$1\"' " + quoted(pares) +
                                   " " + quoted(pipe) + "; wait $!";
        testsupport::writeFile(dir / "sinal.sh", script);
        const int exitCode = platform::exitCodeOf(std::system(("bash " + quoted(dir / "sinal.sh")).c_str()));
        const std::string message = testsupport::readFile(err);
        EXPECT_EQ(exitCode, c.exitCode) << message;
        EXPECT_NE(message.find(std::string("UnificaCadastroDuplicados: Execução interrompida pelo sinal ") +
                               c.name + " antes da linha 1; nenhuma linha foi gravada"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(std::string("UnificaCadastroDuplicados interrompida pelo sinal ") + c.name),
                  std::string::npos)
            << message;
        EXPECT_EQ(taxpayers(), "000000001,000000002");
    }
    if (!notRun.empty()) GTEST_SKIP() << notRun << " not tried: ignored in this process (nohup?)";
}

// A row waiting for a record another connection holds is said at once, even between the
// progress lines that a log file gets now and then.
TEST(ConsoleDisplay, SaysAtOnceThatARowIsWaitingForALockedRecord) {
    testsupport::TempDir dir;
    const auto path = dir / "stderr.txt";
    {
        std::FILE* err = std::fopen(path.string().c_str(), "w");
        ASSERT_NE(err, nullptr);
        cli::ConsoleDisplay display(stdout, err, false);
        display.startProgress();
        display.progress({.linha = 2, .primeira = 1, .ultima = 9, .chave = {}});
        display.progress({.linha = 2, .primeira = 1, .ultima = 9, .chave = {}, .esperaBloqueio = 3});
        display.progress(
            {.linha = 2, .primeira = 1, .ultima = 9, .chave = {}, .esperaBloqueio = 4});  // said already
        std::fclose(err);
    }
    EXPECT_EQ(testsupport::readFile(path),
              "linha 2 de 9  gravadas até 0\n"
              "linha 2: esperando há 3 s por um registro bloqueado por outra conexão (lock_timeout nas "
              "configurações limita a espera; Ctrl-C interrompe)\n");
}

}  // namespace
