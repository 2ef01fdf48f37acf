// "Desfazer esta execução..." in "Execuções anteriores": the question lists, row by row, what would
// be restored and what left before anything is written; the answer undoes the run, or nothing.
// With CONVERSOR_FOTOS set to a folder, the dialog and the question are pictured there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>

#include "banco/Conexao.h"
#include "gui/DialogoExecucoes.h"
#include "principal/Desfazer.h"
#include "principal/Diario.h"
#include "principal/HistoricoDeExecucoes.h"
#include "support/TempDir.h"
#include "support/database/TestDatabase.h"

namespace {

using banco::Mudanca;
using banco::Operacao;

// Does nothing when the variable is unset, so ordinary runs take no pictures. Pending events are
// processed first so that layout and painting are done before the grab. The result of save is not
// checked: a picture that can't be written does not fail the test.
void fotografa(QWidget& janela, const char* nome) {
    const char* pasta = std::getenv("CONVERSOR_FOTOS");
    if (!pasta) return;
    QApplication::processEvents();
    janela.grab().save(QString::fromStdString((std::filesystem::path(pasta) / nome).string()));
}

TEST(DesfazerNaJanela, TheQuestionShowsEveryRowThenTheAnswerUndoesTheRun) {
    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    const auto pasta = dir / "execucoes";
    testsupport::execute(db, "create table DESFAZ_T (ID integer not null primary key, NOME varchar(60))");
    testsupport::execute(db, "insert into DESFAZ_T values (1, 'Ana Maria')");
    testsupport::execute(db, "insert into DESFAZ_T values (2, 'Beatriz Souza')");
    testsupport::execute(db, "insert into DESFAZ_T values (3, 'Novo')");
    // Builds a row image as column and value pairs, in the shape the journal holds for before and
    // after. An insertion has an empty before image.
    const auto img = [](std::int64_t id, const char* nome) {
        return banco::Imagem{{"ID", id}, {"NOME", std::string(nome)}};
    };
    // The run changed 1 and 2 and inserted 3; someone changed 2 again since.
    const std::vector<Mudanca> mudancas = {
        {"DESFAZ_T", Operacao::Alteracao, {"ID"}, img(1, "Ana"), img(1, "Ana Maria")},
        {"DESFAZ_T", Operacao::Alteracao, {"ID"}, img(2, "Bia"), img(2, "Beatriz")},
        {"DESFAZ_T", Operacao::Insercao, {"ID"}, {}, img(3, "Novo")}};
    // No routine runs here: the summary, the report and the journal of a finished run are made by
    // hand, to match the rows inserted above.
    principal::ResumoExecucao resumo;
    resumo.concluida = true;
    principal::RelatorioExecucao relatorio;
    relatorio.rotina = "cnae";
    relatorio.inicio = std::chrono::system_clock::now();
    relatorio.banco = banco::ConnectionSettings(db.settings()).describeDatabase();
    const auto guardada = principal::guardaExecucao(resumo, relatorio, pasta);
    {
        // The journal's path derives from the entry just saved, so guardaExecucao has to come
        // first. The block ends the journal object before the dialog reads the run.
        principal::Diario diario(principal::diarioDaExecucao(guardada));
        diario.grupo({&mudancas[0], &mudancas[1], &mudancas[2]});
        diario.confirmado();
    }

    // Each call opens its own connection and closes it on return. With simulacao true the call
    // only works out what would happen; the last argument is its opposite.
    const auto desfaz = [&](const std::filesystem::path& execucao, bool simulacao) {
        banco::Conexao conexao(db.settings());
        return principal::desfazExecucao(conexao, execucao, simulacao, !simulacao);
    };
    gui::DialogoExecucoes dialogo(
        nullptr, pasta, [](const std::filesystem::path&) {}, desfaz);
    std::vector<QString> informado;
    // Messages are recorded instead of shown, so no box waits for someone to close it.
    dialogo.informa = [&](const QString&, const QString& texto, bool) { informado.push_back(texto); };
    dialogo.show();
    ASSERT_TRUE(dialogo.desfazer->isVisible());
    ASSERT_TRUE(dialogo.desfazer->isEnabled());
    EXPECT_EQ(dialogo.desfazer->text().toStdString(), "&Desfazer esta execução...");
    fotografa(dialogo, "execucoes-desfazer.png");

    // The question, answered "Cancelar" and then "Desfazer".
    for (const bool aceita : {false, true}) {
        QStringList vistas;
        // Queued before desfazSelecionada, which does not return until the question is answered:
        // the timer fires inside the question's own event loop. A failed ASSERT here leaves only
        // the lambda.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            EXPECT_EQ(modal->objectName().toStdString(), "PerguntaDesfazer");
            auto* lista = modal->findChild<QListWidget*>();
            // Without a list the loop is skipped, and the size check after the call fails.
            for (int i = 0; lista && i < lista->count(); ++i) vistas << lista->item(i)->text();
            if (aceita) fotografa(*modal, "desfazer-pergunta.png");
            for (auto* botao : modal->findChildren<QPushButton*>())
                if (botao->text() == (aceita ? "&Desfazer" : "&Cancelar")) botao->click();
        });
        dialogo.desfazSelecionada();
        ASSERT_EQ(vistas.size(), 3);
        // The rows come in the reverse of the journal's order: 3, 2, 1.
        EXPECT_EQ(vistas[0].toStdString(),
                  "seria restaurada: DESFAZ_T ID=3 (inclusão: incluída pela execução: sai do banco)");
        // The run left "Beatriz" but the table holds "Beatriz Souza", so the row no longer matches
        // the after image.
        EXPECT_EQ(vistas[1].toStdString(),
                  "mantida: DESFAZ_T ID=2 (alteração: foi alterada depois da execução: mantida como está)");
        EXPECT_TRUE(vistas[2].startsWith("seria restaurada: DESFAZ_T ID=1")) << vistas[2].toStdString();
        // After "Desfazer" row 1 is "Ana" again, row 2 stays and row 3 is gone, hence two names.
        EXPECT_EQ(testsupport::column(db, "select NOME as V from DESFAZ_T order by ID"),
                  (aceita ? std::vector<std::string>{"Ana", "Beatriz Souza"}
                          : std::vector<std::string>{"Ana Maria", "Beatriz Souza", "Novo"}));
        if (!aceita) {
            EXPECT_TRUE(informado.empty());
        }
    }
    // One message for both passes, from the accepted one: rows 1 and 3 restored, row 2 kept.
    ASSERT_EQ(informado.size(), 1u);
    // The row left is named in the answer.
    EXPECT_NE(informado[0].toStdString().find(
                  "Linhas restauradas: 2  já restauradas: 0  mantidas (alteradas depois): 1"),
              std::string::npos)
        << informado[0].toStdString();
    EXPECT_NE(informado[0].toStdString().find("mantida: DESFAZ_T ID=2"), std::string::npos);
    // The undo is listed as a run of its own; undoing the run again is refused.
    EXPECT_EQ(dialogo.tabela->item(0, 1)->text().toStdString(), "desfazer");
    // The undo's entry took row 0, which moved the original run to row 1.
    dialogo.tabela->selectRow(1);
    // No timer is queued this time: the refusal must arrive through informa without a question
    // opening.
    dialogo.desfazSelecionada();
    ASSERT_EQ(informado.size(), 2u);
    EXPECT_NE(informado[1].toStdString().find("já foi desfeita"), std::string::npos)
        << informado[1].toStdString();
}

}  // namespace
