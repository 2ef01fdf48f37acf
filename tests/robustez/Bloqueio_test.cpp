// A row that meets a record locked by another connection: the run waits, says so, and goes on when
// the record is released; lock_timeout turns the wait into an error that undoes the row; a request
// to stop (Ctrl-C) ends the wait.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "platform/Interrupt.h"
#include "principal/TFPrincipal.h"
#include "support/RecordingDisplay.h"
#include "support/TempDir.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

// A display that does something when a row reports that it is waiting for a lock.
class DisplayDaEspera : public testsupport::RecordingDisplay {
  public:
    void progress(const principal::Progresso& p) override {
        RecordingDisplay::progress(p);
        if (p.esperaBloqueio > 0) {
            esperas.push_back(p);
            if (aoEsperar) aoEsperar();
        }
    }
    std::vector<principal::Progresso> esperas;
    std::function<void()> aoEsperar;
};

// The same cases through the embedded engine and, where CI runs one (CONVERSOR_TEST_SERVER), a
// Firebird server: both connections reach the database the same way.
class Bloqueio : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            if (!std::getenv("CONVERSOR_TEST_SERVER") || !*std::getenv("CONVERSOR_TEST_SERVER"))
                GTEST_SKIP() << "CONVERSOR_TEST_SERVER is not set";
            configuracao.database =
                std::string(std::getenv("CONVERSOR_TEST_SERVER")) + ":" + db.path().string();
        } else {
            configuracao = db.settings();
        }
        outra = std::make_unique<banco::Conexao>(configuracao);
        consultaDaOutra = std::make_unique<banco::Query>(*outra);
        for (int i = 1; i <= 6; ++i)
            consultaDaOutra->execute("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                                     {codigo(i)});
        // Three merges: 1 into 2, 3 into 4, 5 into 6.
        testsupport::writeWorkbook(
            planilha, {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "4"}, {"A3", "5"}, {"B3", "6"}});
        // Another connection changes taxpayer 3 and keeps its transaction open: row 2 must wait.
        banco::TTransactionDesc descritor;
        outra->startTransaction(descritor);
        consultaDaOutra->execute("update GR_CONTRIBUINTES set NOME_CNT = 'EM USO' where COD_CNT = ?",
                                 {codigo(3)});
        // Inside a transaction the update waits in the connection's queue: asking for its count
        // sends it.
        EXPECT_EQ(consultaDaOutra->rowsAffected(), 1u);
    }
    void TearDown() override {
        if (fim.joinable()) fim.join();
        platform::clearInterrupt();
        if (outra && outra->inTransaction()) outra->rollback();
        consultaDaOutra.reset();
        outra.reset();
    }

    // Once: the other connection ends its transaction a moment later, while the row's statement is
    // inside the server's wait (the notice comes between two turns of it).
    void terminaAOutraDuranteAEspera(bool confirma) {
        if (fim.joinable()) return;
        fim = std::thread([this, confirma] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (confirma) {
                outra->commit();
            } else {
                outra->rollback();
            }
        });
    }

    static std::string codigo(int i) { return std::string(8, '0') + std::to_string(i); }

    principal::ResumoExecucao executa(banco::ConnectionSettings ajustes) {
        principal::TFPrincipal form(display, {ajustes});
        form.FormCreate();
        auto resumo =
            form.Executa(*principal::encontraRotina("UnificaCadastroDuplicados"), planilha.string());
        situacoes.clear();
        for (const auto& registro : form.UltimoRelatorio().registros)
            if (registro.numero > 0)
                situacoes.push_back(std::to_string(registro.numero) + " " +
                                    std::string(principal::nomeSituacao(registro.situacao)));
        return resumo;
    }
    // Read through the other connection, outside any transaction of its own.
    std::vector<std::string> leDaOutra(const std::string& select) {
        std::vector<std::string> valores;
        for (consultaDaOutra->open(select, {}); !consultaDaOutra->eof(); consultaDaOutra->next())
            valores.push_back(consultaDaOutra->asString("V"));
        consultaDaOutra->close();
        return valores;
    }
    std::vector<std::string> contribuintes() {
        return leDaOutra("select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT");
    }

    testsupport::TestDatabase db;
    banco::ConnectionSettings configuracao;
    testsupport::TempDir dir;
    std::filesystem::path planilha = dir / "pares.xlsx";
    DisplayDaEspera display;
    std::unique_ptr<banco::Conexao> outra;
    std::unique_ptr<banco::Query> consultaDaOutra;
    std::thread fim;
    std::vector<std::string> situacoes;  // of the rows, in the last run's report
};

INSTANTIATE_TEST_SUITE_P(EmbutidoEServidor, Bloqueio, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Servidor" : "Embutido"; });

// The other connection gives its change up while the row waits: the row goes on.
TEST_P(Bloqueio, ARowWaitsForTheOtherConnectionSaysSoAndGoesOnWhenItRollsBack) {
    display.aoEsperar = [this] { terminaAOutraDuranteAEspera(false); };
    const auto resumo = executa(configuracao);
    if (fim.joinable()) fim.join();
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    ASSERT_FALSE(display.esperas.empty());
    EXPECT_EQ(display.esperas.front().linha, 2);
    EXPECT_GE(display.esperas.front().esperaBloqueio, 3);
    EXPECT_EQ(contribuintes(), (std::vector<std::string>{codigo(2), codigo(4), codigo(6)}));
}

// The other connection commits its change while the row waits: running the row's statement again
// would undo that change unseen. The row fails, naming the table; the other's change stays.
TEST_P(Bloqueio, AChangeTheOtherConnectionCommitsWhileTheRowWaitsFailsTheRow) {
    display.aoEsperar = [this] { terminaAOutraDuranteAEspera(true); };
    const auto resumo = executa(configuracao);
    if (fim.joinable()) fim.join();
    EXPECT_FALSE(resumo.concluida);
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_EQ(erro.rfind("UnificaCadastroDuplicados: Linha 2: ", 0), 0u) << erro;
    EXPECT_NE(erro.find("um registro de GR_CONTRIBUINTES foi alterado por outra conexão, que confirmou a "
                        "alteração enquanto esta instrução esperava por ele"),
              std::string::npos)
        << erro;
    // Row 1 stays; taxpayer 3 keeps the other connection's change; row 3 never ran.
    EXPECT_EQ(contribuintes(),
              (std::vector<std::string>{codigo(2), codigo(3), codigo(4), codigo(5), codigo(6)}));
    EXPECT_EQ(leDaOutra("select NOME_CNT V from GR_CONTRIBUINTES where COD_CNT = '000000003'"),
              std::vector<std::string>{"EM USO"});
}

TEST_P(Bloqueio, LockTimeoutTurnsTheWaitIntoAnErrorThatUndoesTheRow) {
    configuracao.lockTimeout = std::chrono::seconds(2);
    const auto resumo = executa(configuracao);
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(resumo.sinal, 0);
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_EQ(erro.rfind("UnificaCadastroDuplicados: Linha 2: ", 0), 0u) << erro;
    EXPECT_NE(erro.find("bloqueado por outra conexão há mais de 2 s (lock_timeout)"), std::string::npos)
        << erro;
    // The report blames the row whose statement waited, whatever waited in the batch with it, and
    // tells the rows as one by one would.
    EXPECT_EQ(situacoes,
              (std::vector<std::string>{"1 aplicada", "2 falhou", "3 não alcançada", "4 não alcançada"}));
    outra->rollback();
    // Row 1 stays committed; nothing of row 2 or 3.
    EXPECT_EQ(contribuintes(),
              (std::vector<std::string>{codigo(2), codigo(3), codigo(4), codigo(5), codigo(6)}));
}

TEST_P(Bloqueio, AnInterruptEndsTheWaitAndUndoesTheRow) {
    display.aoEsperar = [] { platform::requestInterrupt(SIGINT); };
    const auto resumo = executa(configuracao);
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(resumo.sinal, SIGINT);
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_NE(erro.find("interrompida pelo sinal SIGINT (Ctrl-C) na linha 2, que esperava por um registro "
                        "bloqueado por outra conexão"),
              std::string::npos)
        << erro;
    EXPECT_NE(erro.find("as linhas até a 1 foram processadas e gravadas"), std::string::npos) << erro;
    outra->rollback();
    EXPECT_EQ(contribuintes(),
              (std::vector<std::string>{codigo(2), codigo(3), codigo(4), codigo(5), codigo(6)}));
}

// A queue that fills up is sent from inside the statement that filled it: a wait that runs out
// there is still told as one, not as a failure of that statement.
TEST_P(Bloqueio, AWaitThatRunsOutWhileAFullQueueIsSentIsToldAsSuch) {
    configuracao.lockTimeout = std::chrono::seconds(1);
    banco::Conexao conexao(configuracao);
    banco::Query consulta(conexao);
    conexao.startTransaction(banco::TTransactionDesc{1, 0, banco::Isolamento::ReadCommitted, 0});
    EXPECT_THROW(for (int i = 0; i < 1000; ++i) consulta.execute(
                     "update GR_CONTRIBUINTES set NOME_CNT = 'NOSSO' where COD_CNT = ?", {codigo(3)}),
                 banco::LockWaitEnded);
    EXPECT_EQ(conexao.queuedCount(), 0u);
    conexao.rollback();
}

}  // namespace
