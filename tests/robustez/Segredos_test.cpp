// The password never shows: not in what a run prints (a run that connects, one the server refuses,
// settings mistakes), not on the command line; a settings or password file that others can read is
// refused with the command that fixes it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "robustez/ServidorPrivado.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

// Both streams are kept apart, since the exit code and the text on each are checked separately and
// the password could turn up on either.
struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// The result goes into a shell command, where the single quotes keep spaces and other special
// characters literal; the path must hold no single quote itself.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// conversor with ISC_PASSWORD out of its environment: the password comes from the settings only.
Result conversor(const std::string& arguments, const testsupport::TempDir& dir) {
    const auto out = dir / "stdout.txt";
    const auto err = dir / "stderr.txt";
    const std::string command = "env -u ISC_PASSWORD " + std::string(CONVERSOR_BIN) + " " + arguments + " >" +
                                quoted(out) + " 2>" + quoted(err);
    // The braces evaluate their items from left to right, so the command has ended before its two
    // files are read. Each call truncates the same files, so a Result holds copies.
    return {platform::exitCodeOf(std::system(command.c_str())), testsupport::readFile(out),
            testsupport::readFile(err)};
}

class Segredos : public ::testing::Test {
  protected:
    Segredos() { testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "2"}}); }

    // Settings that reach `database` with the password in a file of its own.
    std::filesystem::path configuracao(const std::string& database, const std::string& senha,
                                       bool arquivoPrivado = true) {
        const auto arquivoDaSenha = dir / "senha";
        testsupport::writePrivateFile(arquivoDaSenha, senha + "\n");
        // One extra permission bit, group read, is enough for the refusal; adding it keeps the
        // owner's access. The ini below stays private, so the password file is the one at fault.
        if (!arquivoPrivado)
            std::filesystem::permissions(arquivoDaSenha, std::filesystem::perms::group_read,
                                         std::filesystem::perm_options::add);
        const auto ini = dir / "conversor.ini";
        testsupport::writePrivateFile(ini, "[database]\ndatabase = " + database +
                                               "\npassword_file = " + arquivoDaSenha.string() + "\n");
        return ini;
    }

    // senha must not be empty: an empty text is found at position 0 of any string and both checks
    // would fail.
    static void semASenha(const Result& result, const std::string& senha) {
        EXPECT_EQ(result.out.find(senha), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find(senha), std::string::npos) << result.err;
    }

    // Declared before planilha, whose initializer uses it; members are built in the order of
    // declaration.
    testsupport::TempDir dir;
    std::filesystem::path planilha = dir / "pares.xlsx";
};

TEST_F(Segredos, APasswordOnTheCommandLineIsRefusedWithoutRepeatingIt) {
    // Two option names and two forms, the value as a separate word and after an equals sign, are
    // both recognised.
    for (const std::string option : {"--password s3gr3d0-linha", "--senha=s3gr3d0-linha"}) {
        SCOPED_TRACE(option);
        const auto result =
            conversor("run UnificaCadastroDuplicados " + quoted(planilha) + " " + option, dir);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("A senha não é aceita na linha de comando"), std::string::npos)
            << result.err;
        semASenha(result, "s3gr3d0-linha");
    }
}

TEST_F(Segredos, APasswordFileOthersCanReadIsRefusedWithTheFix) {
    const auto ini = configuracao("localhost/1:/dados/yra.fdb", "s3gr3d0-arquivo", false);
    const auto result =
        conversor("run UnificaCadastroDuplicados " + quoted(planilha) + " --config " + quoted(ini), dir);
    // Exit code 2 marks a mistake in the settings, whereas a failed connection gives 1 in the test
    // below; no server has to exist at this address.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("chmod 600 " + (dir / "senha").string()), std::string::npos) << result.err;
    semASenha(result, "s3gr3d0-arquivo");
}

TEST_F(Segredos, NeitherARunThatConnectsNorOneTheServerRefusesShowsThePassword) {
    if (!robustez::ServidorPrivado::configurado()) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
    const char* senha = std::getenv("ISC_PASSWORD");
    // An empty password would also make semASenha fail for the wrong reason.
    ASSERT_TRUE(senha && *senha) << "the server's password is in ISC_PASSWORD";
    robustez::ServidorPrivado servidor;
    const auto arquivo = dir / "servidor.fdb";
    std::filesystem::copy_file(testsupport::templateDatabase(), arquivo);

    // configuracao writes its two files before conversor starts. The second call below overwrites
    // the same files with a wrong password, so the runs must stay in sequence.
    const auto certa = conversor("run UnificaCadastroDuplicados " + quoted(planilha) + " --config " +
                                     quoted(configuracao(servidor.banco(arquivo), senha)),
                                 dir);
    EXPECT_EQ(certa.exitCode, 0) << certa.err;
    semASenha(certa, senha);

    const auto errada = conversor("run UnificaCadastroDuplicados " + quoted(planilha) + " --config " +
                                      quoted(configuracao(servidor.banco(arquivo), "s3gr3d0-errado")),
                                  dir);
    EXPECT_EQ(errada.exitCode, 1);
    EXPECT_NE(errada.err.find("Não foi possível conectar ao banco de dados (servidor localhost/" +
                              servidor.porta()),
              std::string::npos)
        << errada.err;
    // Said in Portuguese, the engine's own text after it.
    EXPECT_NE(errada.err.find("o servidor recusou o usuário ou a senha"), std::string::npos) << errada.err;
    EXPECT_NE(errada.err.find("Mensagem do banco: "), std::string::npos) << errada.err;
    semASenha(errada, "s3gr3d0-errado");
    // The right password is still in this test's own environment, so it too must stay out of the
    // refused run's output.
    semASenha(errada, senha);
}

}  // namespace
