#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "gui/DialogoConfiguracoes.h"
#include "gui/JanelaPrincipal.h"
#include "platform/Platform.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

class Janela : public ::testing::Test {
  protected:
    Janela() {
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
        planilha = dir / "a4.xlsx";
        testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "2"}});
        configuracao = dir / "conversor.ini";
        testsupport::writePrivateFile(configuracao, "[database]\ndatabase = " + db.path().string() +
                                                        "\n[form]\nworkbook = " + planilha.string() + "\n");
    }

    // A window whose message boxes are recorded instead of waiting for a click.
    std::unique_ptr<gui::JanelaPrincipal> janela() {
        auto criada = std::make_unique<gui::JanelaPrincipal>(configuracao);
        criada->display().messageBox = [this](const QString& texto) {
            mensagens.push_back(texto.toStdString());
        };
        criada->display().errorBox = [this](const QString& texto) { erros.push_back(texto.toStdString()); };
        return criada;
    }

    void sql(const std::string& texto) { testsupport::execute(db, texto); }
    std::string contribuintes() {
        return testsupport::column(db, "select list(COD_CNT, ',') V from GR_CONTRIBUINTES").front();
    }

    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    std::filesystem::path planilha;
    std::filesystem::path configuracao;
    std::vector<std::string> mensagens;
    std::vector<std::string> erros;
};

TEST_F(Janela, ControlsStandWhereTheFormPutsThem) {
    auto w = janela();
    w->show();
    EXPECT_EQ(w->windowTitle().toStdString(), "Sistema de Conversão do YRA 7");
    EXPECT_EQ(w->areaCliente->size(), QSize(538, 542));
    EXPECT_EQ(w->areaCliente->y(), w->menuBar()->height());  // the menu bar sits above the form
    EXPECT_EQ(w->size(), QSize(538, 542 + w->menuBar()->height()));

    struct Control {
        QWidget* widget;
        const char* texto;
        QRect geometria;  // width/height 0: sized to its text
    } controles[] = {
        {w->Label1, "0", {16, 224, 0, 0}},
        {w->Label3, "DE", {160, 224, 0, 0}},
        {w->Label4, "0", {216, 222, 0, 0}},
        {w->Label5, "0", {16, 278, 0, 0}},
        {w->Label2, "0", {112, 146, 0, 0}},
        {w->StaticText2, "Executado:", {29, 153, 58, 17}},
        {w->StaticText1, "Conversão Prefeitura Municipal de Bravela", {64, 96, 403, 28}},
        {w->Button1, "Converte", {104, 176, 329, 33}},
        {w->ListBox1, "", {16, 328, 505, 206}},
    };
    for (const auto& c : controles) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->parentWidget(), w->areaCliente);
        EXPECT_EQ(c.widget->pos(), c.geometria.topLeft());
        if (c.geometria.width() > 0) {
            EXPECT_EQ(c.widget->size(), c.geometria.size());
        }
        if (auto* label = qobject_cast<QLabel*>(c.widget)) {
            EXPECT_EQ(label->text().toStdString(), c.texto);
        }
        if (auto* botao = qobject_cast<QPushButton*>(c.widget)) {
            EXPECT_EQ(botao->text().toStdString(), c.texto);
        }
    }
    for (QLabel* label : {w->Label1, w->Label2, w->Label3, w->Label4, w->Label5}) {
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->font().pixelSize(), 19);
    }
    EXPECT_EQ(w->StaticText2->font().pixelSize(), 11);
    EXPECT_EQ(w->areaCliente->palette().color(QPalette::Window), w->palette().color(QPalette::Button));
}

TEST_F(Janela, TheButtonRunsTheMergeAndTheFormIsIdleAfterwards) {
    auto w = janela();
    w->show();
    w->Button1->click();
    EXPECT_EQ(w->Label1->text().toStdString(), "4404");
    EXPECT_EQ(mensagens, std::vector<std::string>{"Quantidade 1"});
    EXPECT_TRUE(erros.empty());
    EXPECT_EQ(contribuintes(), "000000002");
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(Janela, ClosingMessagesAreModalBoxes) {
    auto w = janela();
    w->display().messageBox = nullptr;  // the real message box
    w->show();
    std::string vista;
    QTimer::singleShot(0, [&] {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(caixa, nullptr);
        vista = caixa->text().toStdString();
        caixa->accept();
    });
    w->Button1->click();
    EXPECT_EQ(vista, "Quantidade 1");
}

TEST_F(Janela, AnErrorIsShownAndTheFormStaysUsable) {
    testsupport::writePrivateFile(configuracao, "[database]\ndatabase = " + (dir / "ainda-nao.fdb").string() +
                                                    "\n[form]\nworkbook = " + planilha.string() + "\n");
    auto w = janela();
    w->Button1->click();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_NE(erros[0].find("ainda-nao.fdb"), std::string::npos) << erros[0];
    EXPECT_TRUE(mensagens.empty());
    EXPECT_TRUE(w->isEnabled());

    // Once the database is reachable, a second press connects and runs.
    std::filesystem::copy_file(db.path(), dir / "ainda-nao.fdb");
    w->Button1->click();
    EXPECT_EQ(mensagens, std::vector<std::string>{"Quantidade 1"});
}

TEST_F(Janela, ARoutineFromTheMenuRunsWithTheChosenWorkbook) {
    testsupport::writePrivateFile(configuracao, "[database]\ndatabase = " + db.path().string() + "\n");
    auto w = janela();
    std::string pedida;
    w->escolhePlanilha = [&](const principal::Rotina& rotina) {
        pedida = std::string(rotina.nome);
        return QString::fromStdString(planilha.string());
    };
    auto* acao = w->findChild<QAction*>("UnificaCadastroDuplicados");
    ASSERT_NE(acao, nullptr);
    acao->trigger();
    EXPECT_EQ(pedida, "UnificaCadastroDuplicados");
    EXPECT_EQ(mensagens, std::vector<std::string>{"Quantidade 1"});

    // A cancelled dialog runs nothing.
    w->escolhePlanilha = [](const principal::Rotina&) { return QString(); };
    acao->trigger();
    EXPECT_EQ(mensagens.size(), 1u);

    // Every routine of the catalogue has its entry; those not built yet are disabled.
    for (const auto& rotina : principal::catalogo()) {
        auto* entrada = w->findChild<QAction*>(QString::fromUtf8(rotina.nome.data(), rotina.nome.size()));
        ASSERT_NE(entrada, nullptr) << rotina.nome;
        EXPECT_EQ(entrada->isEnabled(), rotina.disponivel()) << rotina.nome;
    }
}

TEST_F(Janela, TheSettingsDialogEditsTheFileAndNeverShowsThePassword) {
    platform::setEnvironment("ISC_PASSWORD", "segredo-nao-mostrar");
    auto w = janela();
    gui::DialogoConfiguracoes dialogo(w.get(), w->form().configuracao(), configuracao);
    for (auto* label : dialogo.findChildren<QLabel*>())
        EXPECT_EQ(label->text().toStdString().find("segredo"), std::string::npos);
    for (auto* campo : dialogo.findChildren<QLineEdit*>())
        EXPECT_EQ(campo->text().toStdString().find("segredo"), std::string::npos);
    platform::unsetEnvironment("ISC_PASSWORD");

    EXPECT_EQ(dialogo.banco->text().toStdString(), db.path().string());
    dialogo.planilha->setText("/outra/planilha.xls");
    dialogo.grava();
    w->recarregaConfiguracao();
    EXPECT_EQ(w->form().configuracao().planilhaBotao, "/outra/planilha.xls");
    EXPECT_EQ(w->form().configuracao().conexao.database, db.path().string());
}

}  // namespace
