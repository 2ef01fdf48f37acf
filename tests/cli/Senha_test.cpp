// A password given in ISC_PASSWORD is out of the program's environment once the program started:
// what the kernel shows of it (and a core dump would hold) no longer has it.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cli/ConversorProcesso.h"
#include "support/WorkbookBuilder.h"
#include "support/database/FormFixture.h"

namespace {

using clitest::aspas;

class SenhaNoAmbiente : public testsupport::FormFixture {};

TEST_F(SenhaNoAmbiente, IsRemovedFromTheEnvironmentOfARunningConversor) {
    // Every row is listed (no code to keep), so that the run fills the pipe of its output and
    // waits there while the test reads its environment.
    testsupport::WorkbookBuilder construtor;
    for (int linha = 1; linha <= 2000; ++linha) construtor.number(fmt::format("A{}", linha), linha + 1);
    const auto planilha = dir / "pares.xlsx";
    construtor.save(planilha);

    const std::string segredo = "segredo-que-nao-fica-7f3a";
    const auto fila = dir / "saida.fifo";
    const auto ambiente = dir / "ambiente.txt";
    const auto script = dir / "le-ambiente.sh";
    testsupport::writeFile(
        script,
        fmt::format("mkfifo {fila}\n"
                    "cd {trabalho}\n"
                    "ISC_PASSWORD={segredo} {bin} run UnificaCadastroDuplicados {planilha} --dry-run "
                    "--sem-historico --database {db} >{fila} 2>{err} &\n"
                    "pid=$!\n"
                    "{{ head -c 1 >/dev/null; tr '\\0' '\\n' </proc/$pid/environ >{ambiente}; "
                    "cat >/dev/null; }} <{fila}\n"
                    "wait $pid\n",
                    fmt::arg("fila", aspas(fila)), fmt::arg("trabalho", aspas(clitest::pastaDeTrabalho(dir))),
                    fmt::arg("segredo", segredo), fmt::arg("bin", CONVERSOR_BIN),
                    fmt::arg("planilha", aspas(planilha)), fmt::arg("db", aspas(db.path())),
                    fmt::arg("err", aspas(dir / "err.txt")), fmt::arg("ambiente", aspas(ambiente))));
    ASSERT_EQ(std::system(("sh " + aspas(script)).c_str()), 0) << testsupport::readFile(dir / "err.txt");
    const std::string lido = testsupport::readFile(ambiente);
    ASSERT_NE(lido.find("PATH="), std::string::npos) << "the environment was not read: " << lido;
    EXPECT_EQ(lido.find(segredo), std::string::npos) << lido;
    EXPECT_EQ(lido.find("ISC_PASSWORD=s"), std::string::npos) << lido;
}

}  // namespace
