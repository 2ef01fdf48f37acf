/*
 * Tests the menu action that saves the report of the last run, using a real main window on a
 * temporary database, workbook and configuration file. The fixture and the test replace the
 * window's hooks for messages, errors, confirmation and file choice with lambdas, which answer at
 * once and collect the texts shown. The action is triggered before a run, then after one with a
 * spreadsheet name and with a CSV name.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>

#include "gui/JanelaPrincipal.h"
#include "planilha/Planilha.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

class SalvaRelatorio : public ::testing::Test {
  protected:
    SalvaRelatorio() {
        testsupport::execute(db,
                             "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
        // Codes 1 and 2 of the workbook's first row have a record here; the 7 in A2 has none.
        testsupport::execute(db,
                             "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
        testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "2"}, {"A2", "7"}});
        testsupport::writePrivateFile(configuracao, "[database]\ndatabase = " + db.path().string() +
                                                        "\n[form]\nworkbook = " + planilha.string() + "\n");
        // The window receives the configuration's path, so the database, workbook and
        // configuration must exist before this.
        janela = std::make_unique<gui::JanelaPrincipal>(configuracao);
        janela->display().messageBox = [this](const QString& texto) {
            mensagens.push_back(texto.toStdString());
        };
        janela->display().errorBox = [this](const QString& texto) { erros.push_back(texto.toStdString()); };
        janela->confirmaExecucao = [](const principal::Rotina&, const QString&,
                                      const gui::PedidoDeExecucao&) {
            return gui::PedidoDeExecucao{.executar = true};
        };
        janela->abreArquivo = [](const std::filesystem::path&) { return true; };
        // Stays null if no action has this object name, so the test asserts it before use. The
        // window owns the action.
        acao = janela->findChild<QAction*>("SalvaRelatorio");
    }

    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    // Members are initialized in declaration order, so dir must stay above the paths built from
    // it.
    std::filesystem::path planilha = dir / "a4.xlsx";
    std::filesystem::path configuracao = dir / "conversor.ini";
    std::unique_ptr<gui::JanelaPrincipal> janela;
    QAction* acao = nullptr;
    std::vector<std::string> mensagens;
    std::vector<std::string> erros;
};

TEST_F(SalvaRelatorio, TheMenuSavesTheReportOfTheLastRunInTheChosenFile) {
    ASSERT_NE(acao, nullptr);
    int pedidos = 0;
    janela->escolheArquivoDoRelatorio = [&] {
        ++pedidos;
        return QString::fromStdString((dir / "relatorio").string());  // no extension: a spreadsheet
    };
    acao->trigger();  // nothing ran yet
    EXPECT_EQ(pedidos, 0);
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_NE(mensagens[0].find("Nenhuma rotina foi executada"), std::string::npos);

    janela->Button1->click();
    acao->trigger();
    EXPECT_EQ(pedidos, 1);
    EXPECT_TRUE(erros.empty()) << erros.front();
    // The .xlsx was added to the chosen name.
    EXPECT_EQ(mensagens.back(), "Relatório gravado: " + (dir / "relatorio.xlsx").string());
    const auto relatorio = planilha::Planilha::open(dir / "relatorio.xlsx");
    EXPECT_EQ(relatorio.text("A2"), "1");  // the workbook, one row down under the report's header
    EXPECT_EQ(relatorio.text("C1"), "Linha");
    EXPECT_EQ(relatorio.text("F2"), "aplicada");
    EXPECT_EQ(relatorio.text("F3"), "listada");
    EXPECT_EQ(relatorio.text("F4"), "ignorada");

    // No second click: the same run is saved again, and the extension now selects the CSV format.
    janela->escolheArquivoDoRelatorio = [&] {
        return QString::fromStdString((dir / "relatorio.csv").string());
    };
    acao->trigger();
    // Position 0 means the file starts with the UTF-8 byte order mark, directly followed by the
    // header.
    EXPECT_EQ(testsupport::readFile(dir / "relatorio.csv")
                  .find("\xEF\xBB\xBF"
                        "Linha;"),
              0u);
}

}  // namespace
