/*
 * Starts the conversor program with a command line and checks what a user would see: the exit
 * code, standard output and standard error. The fixture gives the tests a database with two
 * taxpayers and a one-row workbook that pairs them. The version, help and usage-error tests go no
 * further than the command line itself, while the last test carries a merge through to the
 * database. Taxpayer codes are read back afterwards to tell whether a command changed data.
 */
#include <gtest/gtest.h>

#include <Versao.h>

#include "banco/Conexao.h"
#include "cli/ConversorProcesso.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using clitest::aspas;
using clitest::conversor;

// What the parser itself would say in English; none of it may reach the user.
bool temIngles(const std::string& texto) {
    // The match is case-sensitive and by substring, so some entries end in a space: "TEXT" alone
    // would also be found in the Portuguese "TEXTO" that the help of run prints.
    for (const char* palavra : {"Usage", "Options", "OPTIONS", "Positionals", "Subcommand", "SUBCOMMAND",
                                "REQUIRED", "TEXT ", "required", "expected", "Run with", "Print this",
                                "Value ", "not in range", "help message", "FILE", "host"}) {
        if (texto.find(palavra) != std::string::npos) return true;
    }
    return false;
}

class LinhaDeComando : public testsupport::FormFixture {
  protected:
    // Column A holds the code to merge away and column B the code to keep. The cells carry short
    // numbers and the table nine-digit codes, so a run on this sheet takes 1 and 2 as 000000001
    // and 000000002, removes the first and leaves the second.
    void SetUp() override {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
        planilha = dir / "pares.xlsx";
        testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "2"}});
    }
    // Joins the codes that remain into one string, so a single comparison shows both which
    // taxpayers are left and that there are no others.
    std::string contribuintes() { return valor("select list(COD_CNT, ',') V from GR_CONTRIBUINTES"); }

    std::filesystem::path planilha;
};

TEST_F(LinhaDeComando, VersionComesFromTheBuild) {
    const auto saida = conversor("--version", dir);
    EXPECT_EQ(saida.codigo, 0) << saida.err;
    EXPECT_EQ(saida.out,
              std::string("conversor ") + conversor::kVersao + " (Sistema de Conversão do YRA 7)\n");
    // An empty version would still satisfy the comparison above, because the expected text is
    // built from the same constant.
    EXPECT_NE(std::string(conversor::kVersao), "");
}

TEST_F(LinhaDeComando, HelpIsInPortuguese) {
    struct Caso {
        std::string argumentos;
        std::vector<std::string> trechos;
    } casos[] = {
        {"--help",
         {"Uso: conversor [OPÇÕES] COMANDO", "Opções:", "Mostra esta ajuda e sai", "Mostra a versão e sai",
          "Comandos:", "run "}},
        {"run --help",
         {"Uso: conversor run [OPÇÕES] ROTINA [PLANILHA]", "Argumentos:", "ROTINA TEXTO (obrigatório)",
          "--database BANCO", "--config ARQUIVO", "--report ARQUIVO", "ARQUIVO.xlsx", "ARQUIVO.csv",
          "servidor[/porta]:caminho", "--from-row N"}},
        {"cells --help", {"Uso: conversor cells [OPÇÕES] PLANILHA"}},
        {"create-database --help", {"Uso: conversor create-database [OPÇÕES] ARQUIVO"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.argumentos);
        const auto saida = conversor(caso.argumentos, dir);
        EXPECT_EQ(saida.codigo, 0) << saida.err;
        // Each fragment may stand anywhere in the output, so layout and neighbouring wording can
        // change without breaking the test.
        for (const auto& trecho : caso.trechos)
            EXPECT_NE(saida.out.find(trecho), std::string::npos) << saida.out;
        EXPECT_FALSE(temIngles(saida.out)) << saida.out;
    }
}

// A usage error says what was wrong in a line or two, names what was meant when a name was
// mistyped, points to the help and exits 2 before anything runs.
TEST_F(LinhaDeComando, UsageErrorsArePortugueseShortAndSuggestWhatWasMeant) {
    const std::string p = aspas(planilha);
    // 309 nines are just under 1e309, beyond the largest double (about 1.8e308), so the value
    // overflows floating point as well as integer types.
    const std::string muitosNoves(309, '9');
    struct Caso {
        std::string argumentos;
        std::string mensagem;  // the whole of stderr
    } casos[] = {
        {"",
         "Indique um comando: create-database, cells, list, describe, run, undo\nAjuda: conversor --help\n"},
        {"rnu", "Comando desconhecido: rnu; você quis dizer run?\nAjuda: conversor --help\n"},
        {"run cane " + p,
         "Rotina desconhecida: cane; você quis dizer cnae? (conversor list mostra as rotinas)\n"
         "Ajuda: conversor run --help\n"},
        {"run NaoExiste " + p,
         "Rotina desconhecida: NaoExiste (conversor list mostra as rotinas)\nAjuda: conversor run --help\n"},
        {"run UnificaCadastroDuplicados " + p + " --databse x",
         "Opção desconhecida: --databse; você quis dizer --database?\nAjuda: conversor run --help\n"},
        {"run UnificaCadastroDuplicados " + p + " --dryrun",
         "Opção desconhecida: --dryrun; você quis dizer --dry-run?\nAjuda: conversor run --help\n"},
        {"run", "Falta o argumento ROTINA\nAjuda: conversor run --help\n"},
        {"run UnificaCadastroDuplicados " + p + " --database",
         "A opção --database precisa de um valor\nAjuda: conversor run --help\n"},
        // An empty report file is no report at all: refused, not taken as "none".
        {"run UnificaCadastroDuplicados " + p + " --report ''",
         "--report: indique o arquivo do relatório, .xlsx ou .csv\nAjuda: conversor run --help\n"},
        {"list demais", "Argumento a mais: demais\nAjuda: conversor list --help\n"},
        {"run UnificaCadastroDuplicados " + p + " --from-row 0",
         "--from-row: indique uma linha de 1 a 999999999 (recebido: 0)\nAjuda: conversor run --help\n"},
        {"run UnificaCadastroDuplicados " + p + " --to-row doze",
         "--to-row: indique uma linha de 1 a 999999999 (recebido: doze)\nAjuda: conversor run --help\n"},
        // A number of 309 digits is cut, not repeated whole.
        {"run UnificaCadastroDuplicados " + p + " --from-row " + muitosNoves,
         "--from-row: indique uma linha de 1 a 999999999 (recebido: 999999999999999999999999... (309 "
         "caracteres))\nAjuda: conversor run --help\n"},
    };
    for (const auto& caso : casos) {
        // Cuts the trace so that the 309-digit case doesn't flood a failure message; shorter
        // command lines, even the empty one, pass through whole.
        SCOPED_TRACE(caso.argumentos.substr(0, 80));
        const auto saida = conversor(caso.argumentos, dir);
        EXPECT_EQ(saida.codigo, 2);
        // Compared whole rather than searched, so an extra line or a stray English text fails the
        // case too.
        EXPECT_EQ(saida.err, caso.mensagem);
        EXPECT_EQ(saida.out, "");
    }
    // Looked at once, after all the cases: a merge done on this database by one of them would have
    // left 000000002 alone.
    EXPECT_EQ(contribuintes(), "000000001,000000002");
}

// The embedded engine lets one process at a time use a database file: while another program (the
// form, here this test) has it open, a run says so in Portuguese, with the engine's own text after.
TEST_F(LinhaDeComando, ADatabaseOpenInAnotherProgramIsSaidInPortuguese) {
    // This connection has to stay open until the first conversor process has ended, since holding
    // it is what keeps the file locked.
    banco::Conexao outroPrograma(db.settings());
    outroPrograma.connect();
    const auto saida = conversor(
        "run UnificaCadastroDuplicados " + aspas(planilha) + " --database " + aspas(db.path()), dir);
    // Exit code 1 marks a run that failed; 2 is kept for a command line that was wrong.
    EXPECT_EQ(saida.codigo, 1) << saida.err;
    const auto frase = saida.err.find(
        "Não foi possível conectar ao banco de dados (arquivo " + db.path().string() +
        " (motor embarcado)): o banco está aberto por outro programa, por exemplo o formulário");
    const auto doMotor = saida.err.find("Mensagem do banco: I/O error during \"lock\" operation");
    EXPECT_NE(frase, std::string::npos) << saida.err;
    EXPECT_NE(doMotor, std::string::npos) << saida.err;
    // npos is the largest value of its type, so a missing engine text would pass this comparison;
    // the check before it is what catches that.
    EXPECT_LT(frase, doMotor);

    // Once the other program lets go, the same command runs.
    outroPrograma.disconnect();
    const auto depois = conversor(
        "run UnificaCadastroDuplicados " + aspas(planilha) + " --database " + aspas(db.path()), dir);
    EXPECT_EQ(depois.codigo, 0) << depois.err;
    // The pair 1 and 2 was merged: 000000001 is gone and the kept code remains.
    EXPECT_EQ(contribuintes(), "000000002");
}

}  // namespace
