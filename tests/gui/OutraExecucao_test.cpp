// The form and the database a run changes: "Continuar" goes on only in the database the stopped
// run wrote to, and a run that finds another process of the tool attached to its server database
// asks first (the command line refuses unless told to go on).

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <signal.h>

#include <QPushButton>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "gui/JanelaDeTeste.h"
#include "platform/Platform.h"
#include "support/database/DatabaseContents.h"

namespace {

using guitest::JanelaDeTeste;

// The server's password as the test program started with it: other tests of the form change
// ISC_PASSWORD (and remove it) to see what the settings dialog says of it.
const std::string kSenhaDoServidor = [] {
    const char* senha = std::getenv("ISC_PASSWORD");
    return std::string(senha ? senha : "");
}();

// Puts the server's password in ISC_PASSWORD for one test, and what was there back afterwards.
class ComASenhaDoServidor {
  public:
    ComASenhaDoServidor() {
        if (const char* antes = std::getenv("ISC_PASSWORD")) antes_ = antes;
        platform::setEnvironment("ISC_PASSWORD", kSenhaDoServidor.c_str());
    }
    ~ComASenhaDoServidor() {
        if (antes_) {
            platform::setEnvironment("ISC_PASSWORD", antes_->c_str());
        } else {
            platform::unsetEnvironment("ISC_PASSWORD");
        }
    }

  private:
    std::optional<std::string> antes_;
};

class OutroBancoNaJanela : public JanelaDeTeste {
  protected:
    // Taxpayer 1 is kept; rows 1 to n merge 2 to n + 1 into it.
    void semeia(int n) {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
        for (int linha = 1; linha <= n; ++linha) {
            sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                {fmt::format("{:09}", linha + 1)});
            pares.emplace_back(fmt::format("A{}", linha), std::to_string(linha + 1));
            pares.emplace_back(fmt::format("B{}", linha), "1");
        }
        testsupport::writeWorkbook(planilha, pares);
    }
    std::vector<std::pair<std::string, std::string>> pares;
};

// The settings changed to another database after a run stopped: "Continuar" refuses, naming both,
// and the other database is left as it was.
TEST_F(OutroBancoNaJanela, ContinuarGoesOnOnlyInTheDatabaseTheStoppedRunWroteTo) {
    semeia(5);
    const auto outro = dir / "outro.fdb";
    std::filesystem::copy_file(db.path(), outro);
    auto comErro = pares;
    comErro[4].second = "4→";  // A3: a character the database cannot store
    testsupport::writeWorkbook(planilha, comErro);
    auto w = janela();
    w->Button1->click();
    ASSERT_EQ(erros.size(), 1u);
    ASSERT_NE(w->resumo(), nullptr);
    ASSERT_NE(w->resumo()->continuar, nullptr);

    testsupport::writeWorkbook(planilha, pares);  // the row mended
    testsupport::writePrivateFile(configuracao, "[database]\ndatabase = " + outro.string() + "\n");
    w->recarregaConfiguracao();
    const auto antes = testsupport::databaseContents(outro);
    w->resumo()->continuar->click();
    EXPECT_EQ(propostas.size(), 1u);  // nothing asked, nothing run
    ASSERT_EQ(erros.size(), 2u);
    EXPECT_NE(erros[1].find("gravou no banco " + db.path().string()), std::string::npos) << erros[1];
    EXPECT_NE(erros[1].find("indicam " + outro.string()), std::string::npos) << erros[1];
    EXPECT_EQ(testsupport::contentDifferences(antes, testsupport::databaseContents(outro)), "");
}

// Another conversor attached to the server database: the form asks, and runs only when told to.
TEST_F(OutroBancoNaJanela, AnotherProcessOfTheToolOnTheDatabaseIsAskedAbout) {
    const char* servidor = std::getenv("CONVERSOR_TEST_SERVER");
    if (!servidor || !*servidor) GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
    ComASenhaDoServidor senha;
    const auto arquivo = dir / "servidor.fdb";
    std::filesystem::copy_file(testsupport::templateDatabase(), arquivo);
    banco::ConnectionSettings settings;
    settings.database = std::string(servidor) + ":" + arquivo.string();
    {
        banco::Conexao conexao(settings);
        banco::Query q(conexao);
        for (const char* codigo : {"000000001", "000000002"})
            q.execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                      {std::string(codigo)});
    }
    testsupport::writeWorkbook(planilha, {{"A1", "2"}, {"B1", "1"}});
    testsupport::writePrivateFile(configuracao, "[database]\ndatabase = " + settings.database +
                                                    "\n[form]\nworkbook = " + planilha.string() + "\n");
    const auto contribuintes = [&] {
        banco::Conexao conexao(settings);
        banco::Query q(conexao);
        q.open("select list(COD_CNT, ',') V from GR_CONTRIBUINTES", {});
        return q.asString("V");
    };

    // A dry run of the command line that lists every row: it fills the pipe of its output and
    // waits there, attached, until it is killed. (It goes on beside the test's own connections.)
    testsupport::WorkbookBuilder construtor;
    for (int linha = 1; linha <= 2000; ++linha) construtor.number(fmt::format("A{}", linha), linha + 1);
    const auto listadas = dir / "listadas.xlsx";
    construtor.save(listadas);
    const auto fila = dir / "saida.fifo";
    const auto pid = dir / "pid.txt";
    const std::string inicia = fmt::format(
        "mkfifo '{fila}' && cd '{pasta}' && {{ {bin} run UnificaCadastroDuplicados '{planilha}' --dry-run "
        "--sem-historico --mesmo-com-outra-execucao --database '{banco}' 1<>'{fila}' 2>'{err}' & echo $! "
        ">'{pid}'; }}",
        fmt::arg("fila", fila.string()), fmt::arg("pasta", dir.path().string()),
        fmt::arg("bin", CONVERSOR_BIN), fmt::arg("planilha", listadas.string()),
        fmt::arg("banco", settings.database), fmt::arg("pid", pid.string()),
        fmt::arg("err", (dir / "err.txt").string()));
    ASSERT_EQ(std::system(inicia.c_str()), 0);
    const int outro = std::stoi(testsupport::readFile(pid));
    // It ends with the test, however the test ends.
    const std::unique_ptr<const int, void (*)(const int*)> terminaOutro(
        &outro, [](const int* processo) { kill(*processo, SIGKILL); });
    // Until it is attached: the monitoring tables show it.
    bool ligado = false;
    for (int vez = 0; vez < 200 && !ligado; ++vez) {
        banco::Conexao conexao(settings);
        banco::Query q(conexao);
        q.open("select count(*) V from MON$ATTACHMENTS where MON$REMOTE_PID = ?", {std::int64_t{outro}});
        ligado = q.asInteger("V") > 0;
        if (!ligado) std::system("sleep 0.05");
    }
    ASSERT_TRUE(ligado) << testsupport::readFile(dir / "err.txt");

    auto w = janela();
    std::vector<std::string> perguntas;
    bool executar = false;
    w->confirmaOutraExecucao = [&](const QString& texto) {
        perguntas.push_back(texto.toStdString());
        return executar;
    };
    w->Button1->click();
    ASSERT_EQ(perguntas.size(), 1u);
    EXPECT_NE(
        perguntas[0].find(fmt::format("Outra execução do conversor está ligada a este banco: máquina ")),
        std::string::npos)
        << perguntas[0];
    EXPECT_NE(perguntas[0].find(fmt::format(", processo {}, ", outro)), std::string::npos) << perguntas[0];
    EXPECT_TRUE(mensagens.empty());  // no closing message: nothing ran
    EXPECT_EQ(contribuintes(), "000000001,000000002");

    executar = true;
    w->Button1->click();
    EXPECT_EQ(perguntas.size(), 2u);
    EXPECT_EQ(mensagens, std::vector<std::string>{"Quantidade 1"});
    EXPECT_EQ(contribuintes(), "000000001");
}

}  // namespace
