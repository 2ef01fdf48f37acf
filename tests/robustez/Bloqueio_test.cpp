// A row that meets a record locked by another connection: the run waits, says so, and goes on when
// the record is released; lock_timeout turns the wait into an error that undoes the row; a request
// to stop (Ctrl-C) ends the wait.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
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

class Bloqueio : public ::testing::Test {
  protected:
    Bloqueio() : outra(db.settings()), consultaDaOutra(outra) {
        for (int i = 1; i <= 6; ++i)
            testsupport::execute(db, "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)",
                                 {codigo(i)});
        // Three merges: 1 into 2, 3 into 4, 5 into 6.
        testsupport::writeWorkbook(
            planilha, {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "4"}, {"A3", "5"}, {"B3", "6"}});
        // Another connection changes taxpayer 3 and keeps its transaction open: row 2 must wait.
        banco::TTransactionDesc descritor;
        outra.startTransaction(descritor);
        consultaDaOutra.execute("update GR_CONTRIBUINTES set NOME_CNT = 'EM USO' where COD_CNT = ?",
                                {codigo(3)});
        // Inside a transaction the update waits in the connection's queue: asking for its count
        // sends it.
        EXPECT_EQ(consultaDaOutra.rowsAffected(), 1u);
    }
    ~Bloqueio() override {
        platform::clearInterrupt();
        if (outra.inTransaction()) outra.rollback();
    }

    static std::string codigo(int i) { return std::string(8, '0') + std::to_string(i); }

    principal::ResumoExecucao executa(banco::ConnectionSettings configuracao) {
        principal::TFPrincipal form(display, {configuracao});
        form.FormCreate();
        return form.Executa(*principal::encontraRotina("UnificaCadastroDuplicados"), planilha.string());
    }
    std::vector<std::string> contribuintes() {
        return testsupport::column(db, "select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT");
    }

    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    std::filesystem::path planilha = dir / "pares.xlsx";
    DisplayDaEspera display;
    banco::Conexao outra;
    banco::Query consultaDaOutra;
};

TEST_F(Bloqueio, ARowWaitsForTheOtherConnectionSaysSoAndGoesOnWhenReleased) {
    display.aoEsperar = [this] {
        if (outra.inTransaction()) outra.commit();
    };
    const auto resumo = executa(db.settings());
    for (const auto& i : display.items()) std::cerr << "ITEM " << i << "\n";
    ASSERT_TRUE(resumo.concluida) << resumo.erro;
    ASSERT_FALSE(display.esperas.empty());
    EXPECT_EQ(display.esperas.front().linha, 2);
    EXPECT_GE(display.esperas.front().esperaBloqueio, 3);
    EXPECT_EQ(contribuintes(), (std::vector<std::string>{codigo(2), codigo(4), codigo(6)}));
}

TEST_F(Bloqueio, LockTimeoutTurnsTheWaitIntoAnErrorThatUndoesTheRow) {
    auto configuracao = db.settings();
    configuracao.lockTimeout = std::chrono::seconds(2);
    const auto resumo = executa(configuracao);
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(resumo.sinal, 0);
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_EQ(erro.rfind("UnificaCadastroDuplicados: Linha 2: ", 0), 0u) << erro;
    EXPECT_NE(erro.find("bloqueado por outra conexão há mais de 2 s (lock_timeout)"), std::string::npos)
        << erro;
    outra.rollback();
    // Row 1 stays committed; nothing of row 2; row 3 never ran.
    EXPECT_EQ(contribuintes(),
              (std::vector<std::string>{codigo(2), codigo(3), codigo(4), codigo(5), codigo(6)}));
}

TEST_F(Bloqueio, AnInterruptEndsTheWaitAndUndoesTheRow) {
    display.aoEsperar = [] { platform::requestInterrupt(SIGINT); };
    const auto resumo = executa(db.settings());
    EXPECT_FALSE(resumo.concluida);
    EXPECT_EQ(resumo.sinal, SIGINT);
    ASSERT_EQ(display.errors().size(), 1u);
    const std::string erro = display.errors()[0];
    EXPECT_NE(erro.find("interrompida pelo sinal SIGINT (Ctrl-C) na linha 2, que esperava por um registro "
                        "bloqueado por outra conexão"),
              std::string::npos)
        << erro;
    EXPECT_NE(erro.find("as linhas até a 1 foram processadas e gravadas"), std::string::npos) << erro;
    outra.rollback();
    EXPECT_EQ(contribuintes(),
              (std::vector<std::string>{codigo(2), codigo(3), codigo(4), codigo(5), codigo(6)}));
}

// A queue that fills up is sent from inside the statement that filled it: a wait that runs out
// there is still told as one, not as a failure of that statement.
TEST_F(Bloqueio, AWaitThatRunsOutWhileAFullQueueIsSentIsToldAsSuch) {
    auto configuracao = db.settings();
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
