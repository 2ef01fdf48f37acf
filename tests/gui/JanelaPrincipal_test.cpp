/*
 * Drives the main window of the converter as a user would, by pressing its button and triggering
 * its menu entries, and checks what it shows, asks and writes to a database. A fixture gives each
 * window test its own database, workbook and settings file, and swaps the window's boxes and
 * questions for callbacks that record into vectors. A press leads from the settings to the
 * workbook, the confirmation, the connection and the run; the tests stop it at different points
 * and look at the recorded texts, the connection and the remaining rows. One further test checks
 * the confirmation text alone, without a window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <optional>

#include <Versao.h>

#include <QDialogButtonBox>

#include "gui/Confirmacao.h"
#include "gui/DialogoConfiguracoes.h"
#include "gui/JanelaPrincipal.h"
#include "platform/Platform.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace {

// The callbacks installed by janela() capture this fixture, so a window must not outlive it; the
// tests keep each window in a local variable. The recording vectors belong to the fixture and not
// to the window, so they go on growing when one test opens several windows.
class Janela : public ::testing::Test {
  protected:
    // Seeds the smallest case a merge can change: taxpayers 1 and 2, and a workbook whose row 1
    // has A1 = 1 and B1 = 2. The run merges the code in column A into the one in column B, so
    // 000000001 goes, 000000002 stays and the closing message counts 1.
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
        // The window reads its settings while it is being constructed, so a test that wants other
        // contents writes the file before calling janela(). The callbacks can be set afterwards
        // because a settings error is announced from the event loop, by which time errorBox
        // already records it.
        auto criada = std::make_unique<gui::JanelaPrincipal>(configuracao);
        criada->display().messageBox = [this](const QString& texto) {
            mensagens.push_back(texto.toStdString());
        };
        criada->display().errorBox = [this](const QString& texto) { erros.push_back(texto.toStdString()); };
        // Records the question before looking at the answer, so refused runs are counted in
        // perguntas too. A default-constructed request means "no". For a "yes" the rows come from
        // resposta when it is set, otherwise from the proposal, and executar is set here so that a
        // test need not fill it in. Both answers are read at call time, so a test can change them
        // between two presses on the same window.
        criada->confirmaExecucao = [this](const principal::Rotina& rotina, const QString& texto,
                                          const gui::PedidoDeExecucao& proposto) {
            perguntas.push_back({std::string(rotina.nome), texto.toStdString(), proposto});
            if (!confirmar) return gui::PedidoDeExecucao{};
            gui::PedidoDeExecucao pedido = resposta ? *resposta : proposto;
            pedido.executar = true;
            return pedido;
        };
        // Returning true reports the file as opened, while no program of the system is started
        // during the tests.
        criada->abreArquivo = [this](const std::filesystem::path& arquivo) {
            abertos.push_back(arquivo);
            return true;
        };
        return criada;
    }

    void sql(const std::string& texto) { testsupport::execute(db, texto); }
    // list() folds the table into a single row, so front() holds all the codes:
    // "000000001,000000002" before a merge and "000000002" after it.
    std::string contribuintes() {
        return testsupport::column(db, "select list(COD_CNT, ',') V from GR_CONTRIBUINTES").front();
    }

    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    std::filesystem::path planilha;
    std::filesystem::path configuracao;
    std::vector<std::string> mensagens;
    std::vector<std::string> erros;
    struct Pergunta {
        std::string rotina;
        std::string texto;
        gui::PedidoDeExecucao proposto;  // the rows the question proposed
    };
    std::vector<Pergunta> perguntas;  // the confirmations asked before routines that write
    bool confirmar = true;            // the answer the user gives them
    // What the user asks for when confirming (none: the rows proposed, a real run).
    std::optional<gui::PedidoDeExecucao> resposta;
    std::vector<std::filesystem::path> abertos;  // files the form opened with the system's programs
};

TEST_F(Janela, ControlsStandWhereTheFormPutsThem) {
    auto w = janela();
    // The window has to be shown first: Qt settles the places of the menu bar and the status bar
    // when it lays the window out, and the positions below depend on their heights.
    w->show();
    EXPECT_EQ(w->windowTitle().toStdString(), "Sistema de Conversão do YRA 7");
    EXPECT_EQ(w->areaCliente->size(), QSize(538, 542));
    EXPECT_EQ(w->areaCliente->y(), w->menuBar()->height());  // the menu bar sits above the form
    // ... and the status bar below it.
    EXPECT_EQ(w->statusBar()->y(), w->menuBar()->height() + 542);
    EXPECT_EQ(w->size(), QSize(538, 542 + w->menuBar()->height() + w->statusBar()->height()));

    // Positions are relative to areaCliente, not to the window, so the height of the menu bar does
    // not enter into them. The list box, for example, ends at 16 + 505 = 521 across and 328 + 206
    // = 534 down, inside the 538 by 542 area.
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
        // qobject_cast gives null for another kind of widget, which lets one table serve labels,
        // button and list. The list box matches neither cast, so its empty text is not compared
        // with anything.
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
        // pixelSize() is -1 for a font sized in points, so this also requires the size to be set
        // in pixels, which keeps the text from growing with the screen's resolution.
        EXPECT_EQ(label->font().pixelSize(), 19);
    }
    EXPECT_EQ(w->StaticText2->font().pixelSize(), 11);
    EXPECT_EQ(w->areaCliente->palette().color(QPalette::Window), w->palette().color(QPalette::Button));
}

TEST_F(Janela, TheButtonRunsTheMergeAndTheFormIsIdleAfterwards) {
    auto w = janela();
    w->show();
    // click() comes back after the run has ended, although the routine works in another thread, so
    // the checks can follow without waiting.
    w->Button1->click();
    // The label ends on the last row of the range proposed for this routine, 1 to 4404, even
    // though the workbook has data in row 1 alone.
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
    bool aindaEmExecucao = false;
    // The run goes on in a thread of its own: the box comes when the routine reaches its end, and
    // the routine waits there until it is dismissed.
    QTimer procura;
    // The click below does not return while the box is open, so the box has to be found and
    // dismissed from a timer started beforehand, which fires in the event loop running inside that
    // click. Ticks that find no message box do nothing. The state is read before accept(), since
    // dismissing the box is what lets the routine finish.
    QObject::connect(&procura, &QTimer::timeout, [&] {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caixa) return;
        procura.stop();
        vista = caixa->text().toStdString();
        aindaEmExecucao = w->emExecucao();
        caixa->accept();
    });
    procura.start(10);
    w->Button1->click();
    EXPECT_EQ(vista, "Quantidade 1");
    EXPECT_TRUE(aindaEmExecucao);
    EXPECT_FALSE(w->emExecucao());
}

TEST_F(Janela, AnErrorIsShownAndTheFormStaysUsable) {
    // The settings are valid but name a file that does not exist yet, so the failure comes from
    // connecting at the press and not from reading the settings.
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
    // The same window is used without reloading its settings, so the failed attempt must leave
    // nothing behind that blocks a new one. The copied database carries both seeded taxpayers,
    // hence the count of 1 again.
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
        // Menu actions are found by object name, which must equal the routine's name in the
        // catalogue; renaming one without the other makes this lookup return null.
        auto* entrada = w->findChild<QAction*>(QString::fromUtf8(rotina.nome.data(), rotina.nome.size()));
        ASSERT_NE(entrada, nullptr) << rotina.nome;
        EXPECT_EQ(entrada->isEnabled(), rotina.disponivel()) << rotina.nome;
    }
}

TEST_F(Janela, TheSettingsDialogEditsTheFileAndNeverShowsThePassword) {
    // Set before the window and the dialog exist, so that both are built with a password to hide.
    // The checks up to the removal are EXPECT and not ASSERT: a failed ASSERT would leave the test
    // early with the variable still set for the tests after it.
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
    // grava() changes the file; the window goes on with the settings it has read until it is told
    // to reload. The database path is checked as well, because saving one edited field must keep
    // the others.
    w->recarregaConfiguracao();
    EXPECT_EQ(w->form().configuracao().planilhaBotao, "/outra/planilha.xls");
    EXPECT_EQ(w->form().configuracao().conexao.database, db.path().string());
}

// A settings file that cannot be used is said at start, and no routine runs (the button, the menu,
// a routine without a workbook) until it is fixed: the form never falls back to the built-in
// database or workbook, as the command line exits 2 instead.
TEST_F(Janela, ASettingsErrorIsShownAtStartAndNoRoutineRunsUntilItIsFixed) {
    const std::string banco = "database = " + db.path().string() + "\n";
    const std::string botao = "[form]\nworkbook = " + planilha.string() + "\n";
    struct Caso {
        std::string conteudo;
        std::string erro;
    } casos[] = {
        {"[database]\ndatabse = " + db.path().string() + "\n" + botao,
         "2: chave desconhecida \"databse\" na seção [database]"},
        {"[database]\n" + banco + "lock_timeout = logo\n" + botao, "lock_timeout deve ser um número inteiro"},
        {"[database]\ndatabase = localhost/1:/dados/yra.fdb\npassword_file = " +
             (dir / "sem-senha").string() + "\n" + botao,
         "sem-senha\" não existe"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.conteudo);
        erros.clear();
        mensagens.clear();
        perguntas.clear();
        testsupport::writePrivateFile(configuracao, caso.conteudo);
        auto w = janela();
        // Counts the requests for a workbook: the refusal has to come before the file dialog, not
        // after the user has picked a file.
        int planilhasPedidas = 0;
        w->escolhePlanilha = [&](const principal::Rotina&) {
            ++planilhasPedidas;
            return QString::fromStdString(planilha.string());
        };
        QCoreApplication::processEvents();  // the error is said once the window is up
        ASSERT_EQ(erros.size(), 1u);
        EXPECT_NE(erros[0].find(caso.erro), std::string::npos) << erros[0];
        EXPECT_NE(erros[0].find("Nenhuma rotina é executada"), std::string::npos) << erros[0];
        EXPECT_NE(w->statusBanco->text().toStdString().find("Configurações com erro"), std::string::npos);
        EXPECT_NE(w->statusOrigem->toolTip().toStdString().find(caso.erro), std::string::npos);

        w->Button1->click();
        w->findChild<QAction*>("VerificaDiferenca")->trigger();
        w->findChild<QAction*>("cnae")->trigger();
        // One error from the start plus one for each of the three attempts: the button, a routine
        // without a workbook and one that would ask for it.
        ASSERT_EQ(erros.size(), 4u);
        for (const auto& erro : erros) EXPECT_NE(erro.find(caso.erro), std::string::npos) << erro;
        EXPECT_EQ(planilhasPedidas, 0);
        EXPECT_TRUE(perguntas.empty());
        EXPECT_TRUE(mensagens.empty());
        EXPECT_FALSE(w->form().Conexao.connected());
        EXPECT_EQ(testsupport::column(db, "select COD_CNT V from GR_CONTRIBUINTES order by COD_CNT"),
                  (std::vector<std::string>{"000000001", "000000002"}));

        // Fixed in the file: the next press reads it again and runs.
        testsupport::writePrivateFile(configuracao, "[database]\n" + banco + botao);
        // No reload is called here: the press itself has to read the file again. The error count
        // staying at 4 shows that the old error is not repeated.
        w->Button1->click();
        EXPECT_EQ(erros.size(), 4u);
        EXPECT_EQ(mensagens, std::vector<std::string>{"Quantidade 1"});
        EXPECT_TRUE(w->erroDeConfiguracao().isEmpty());
        EXPECT_EQ(w->statusBanco->toolTip().toStdString(),
                  "Banco de dados: arquivo " + db.path().string() + " (motor embarcado)");
        // The successful run has just merged 000000001 away; it is put back because the next case
        // expects both taxpayers again.
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
    }
}

// A settings file that someone named (CONVERSOR_CONFIG) must exist; conversor.ini in the working
// folder may be absent, and then the built-in database is the one shown.
TEST_F(Janela, TheStatusBarShowsTheDatabaseWhereItCameFromAndTheWorkbook) {
    {
        auto w = janela();
        EXPECT_EQ(w->statusBanco->toolTip().toStdString(),
                  "Banco de dados: arquivo " + db.path().string() + " (motor embarcado)");
        EXPECT_EQ(w->statusOrigem->toolTip().toStdString(),
                  "Origem: \"" + configuracao.string() + "\", linha 2");
        EXPECT_EQ(w->statusPlanilha->toolTip().toStdString(),
                  "Planilha do botão Converte: " + planilha.string());
        // A long path is cut in the middle on screen, never widening the window.
        EXPECT_LE(w->statusBanco->fontMetrics().horizontalAdvance(w->statusBanco->text()), 538);
    }
    platform::setEnvironment("CONVERSOR_CONFIG", configuracao.string().c_str());
    {
        // padrao() looks at CONVERSOR_CONFIG when called, so the variable is set first, and
        // janela() is of no use here because it passes the file explicitly. These windows lack the
        // recording callbacks, so the error is read from erroDeConfiguracao() and no events are
        // processed.
        auto w = std::make_unique<gui::JanelaPrincipal>(gui::FonteDaConfiguracao::padrao());
        EXPECT_EQ(w->statusOrigem->toolTip().toStdString(),
                  "Origem: \"" + configuracao.string() + "\", linha 2 (CONVERSOR_CONFIG)");
    }
    platform::setEnvironment("CONVERSOR_CONFIG", (dir / "outro.ini").string().c_str());
    {
        auto w = std::make_unique<gui::JanelaPrincipal>(gui::FonteDaConfiguracao::padrao());
        EXPECT_NE(w->erroDeConfiguracao().toStdString().find("outro.ini\" não existe"), std::string::npos);
        EXPECT_EQ(w->statusPlanilha->toolTip().toStdString(),
                  "Arquivo de configuração: \"" + (dir / "outro.ini").string() + "\" (CONVERSOR_CONFIG)");
    }
    platform::unsetEnvironment("CONVERSOR_CONFIG");
    {
        // The folder is never created, so the file is certain to be absent. With false as the
        // second field that is no error and the built-in values apply; the third field is the text
        // shown in parentheses after the path.
        const gui::FonteDaConfiguracao ausente{dir / "nenhum" / "conversor.ini", false, "pasta de trabalho"};
        auto w = std::make_unique<gui::JanelaPrincipal>(ausente);
        EXPECT_TRUE(w->erroDeConfiguracao().isEmpty());
        EXPECT_EQ(
            w->statusBanco->toolTip().toStdString(),
            "Banco de dados: servidor localhost/3050, banco C:/QUANTERA/BANCOS/YRA7/SGB_DADOS/YRADADOS.FDB");
        EXPECT_EQ(w->statusOrigem->toolTip().toStdString(),
                  "Origem: padrão embutido (não há arquivo de configuração \"" + ausente.arquivo.string() +
                      "\" (pasta de trabalho))");
        EXPECT_EQ(w->statusPlanilha->toolTip().toStdString(),
                  "Planilha do botão Converte: C:\\Quantera\\a4.xls (padrão embutido)");
    }
}

// Before a routine runs, the user is asked, and told the routine, what it does, the workbook, the
// rows, the database and where it came from; "no" runs nothing.
TEST_F(Janela, ARoutineThatWritesRunsOnlyAfterTheUserConfirmsIt) {
    auto w = janela();
    confirmar = false;
    w->Button1->click();
    ASSERT_EQ(perguntas.size(), 1u);
    EXPECT_EQ(perguntas[0].rotina, "UnificaCadastroDuplicados");
    const auto* rotina = principal::encontraRotina("UnificaCadastroDuplicados");
    // Comparing with the whole generated text shows that the form passes it on unchanged; the
    // fragments below then check what that text says.
    EXPECT_EQ(perguntas[0].texto,
              gui::textoDaConfirmacao(*rotina, planilha.string(), w->form().configuracao().conexao));
    for (const std::string& trecho :
         {std::string("Executar UnificaCadastroDuplicados?"), std::string(rotina->descricao),
          "Planilha: " + planilha.string(), std::string("Linhas: 1 a 4404"),
          "Banco de dados: arquivo " + db.path().string() + " (motor embarcado)",
          "Origem: \"" + configuracao.string() + "\", linha 2",
          std::string("Cada linha é gravada inteira")}) {
        EXPECT_NE(perguntas[0].texto.find(trecho), std::string::npos) << trecho << "\n" << perguntas[0].texto;
    }
    EXPECT_TRUE(mensagens.empty());
    EXPECT_EQ(contribuintes(), "000000001,000000002");
    // The refusal has to come before the connection, so a "no" leaves the database untouched and
    // unopened.
    EXPECT_FALSE(w->form().Conexao.connected());

    // From the menu: the workbook first, then the question.
    const auto outra = dir / "outra.xlsx";
    testsupport::writeWorkbook(outra, {{"A1", "1"}, {"B1", "2"}});
    w->escolhePlanilha = [&](const principal::Rotina&) { return QString::fromStdString(outra.string()); };
    confirmar = true;
    w->findChild<QAction*>("UnificaCadastroDuplicados")->trigger();
    ASSERT_EQ(perguntas.size(), 2u);
    EXPECT_NE(perguntas[1].texto.find("Planilha: " + outra.string()), std::string::npos)
        << perguntas[1].texto;
    EXPECT_EQ(mensagens, std::vector<std::string>{"Quantidade 1"});
    EXPECT_EQ(contribuintes(), "000000002");

    // A routine without a workbook is asked about too, and a "no" keeps it from connecting.
    w->form().Conexao.disconnect();
    confirmar = false;
    w->findChild<QAction*>("VerificaDiferenca")->trigger();
    ASSERT_EQ(perguntas.size(), 3u);
    EXPECT_EQ(perguntas[2].rotina, "VerificaDiferenca");
    EXPECT_FALSE(w->form().Conexao.connected());
    EXPECT_TRUE(erros.empty()) << erros.front();
}

TEST(Confirmacao, SaysHowTheRoutinesWorkIsCommitted) {
    banco::ConnectionSettings conexao;
    // The text splits this at the colon: "servidor/3050" is shown as the server and
    // "/dados/yra.fdb" as the database. The test creates neither these nor the workbooks, so the
    // expected fragments must not depend on opening them.
    conexao.database = "servidor/3050:/dados/yra.fdb";
    conexao.databaseOrigin = "\"/etc/conversor.ini\", linha 3";
    // trechos must appear in the text and ausentes must not. The second case passes an empty
    // workbook path, which has to drop the workbook, rows and columns entries altogether instead
    // of showing them blank.
    struct Caso {
        const char* rotina;
        std::string planilha;
        std::vector<std::string> trechos;
        std::vector<std::string> ausentes;
    } casos[] = {
        {"Quebrantil",
         "/dados/zonas.xlsx",
         {"Executar Quebrantil?", "Planilha: /dados/zonas.xlsx", "Tudo ou nada",
          "Banco de dados: servidor servidor/3050, banco /dados/yra.fdb",
          "Origem: \"/etc/conversor.ini\", linha 3"},
         {"Cada linha"}},
        {"VerificaContribuintes",
         "",
         {"Executar VerificaContribuintes?", "Cada item é gravado inteiro"},
         {"Planilha:", "Linhas:", "Colunas lidas:"}},
        // What it does before its rows and the columns it reads come from its declaration.
        {"cnae",
         "/dados/cnae.xlsx",
         {"Antes das linhas:\n  - apaga todas as linhas de LI_CNAE", "Colunas lidas:\n  F: código CNAE",
          "\n  G: descrição do código"},
         {"Tudo ou nada"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.rotina);
        const auto* rotina = principal::encontraRotina(caso.rotina);
        ASSERT_NE(rotina, nullptr);
        const std::string texto = gui::textoDaConfirmacao(*rotina, caso.planilha, conexao);
        for (const auto& trecho : caso.trechos)
            EXPECT_NE(texto.find(trecho), std::string::npos) << trecho << "\n" << texto;
        for (const auto& trecho : caso.ausentes)
            EXPECT_EQ(texto.find(trecho), std::string::npos) << trecho << "\n" << texto;
        EXPECT_NE(texto.find(std::string(rotina->descricao)), std::string::npos);
    }
}

TEST_F(Janela, FileDialogsOpenWhereTheUserLastTookAWorkbookForThatRoutine) {
    auto w = janela();
    const auto* cnae = principal::encontraRotina("cnae");
    const auto* secoes = principal::encontraRotina("Secoes");
    confirmar = false;  // only the choice matters here
    std::filesystem::create_directories(dir / "cnae");
    w->escolhePlanilha = [&](const principal::Rotina&) {
        return QString::fromStdString((dir / "cnae" / "codigos.xlsx").string());
    };
    // The folder is remembered when the workbook is chosen, so it is kept even though the run is
    // then refused. It is stored per routine, which is why the other routine must not get it.
    w->executaRotina(*cnae);
    EXPECT_EQ(w->pastaDaRotina(*cnae).toStdString(), (dir / "cnae").string());
    EXPECT_NE(w->pastaDaRotina(*secoes).toStdString(), (dir / "cnae").string());
    // Remembered beyond this window, outside the settings file the command line reads.
    auto outra = janela();
    EXPECT_EQ(outra->pastaDaRotina(*cnae).toStdString(), (dir / "cnae").string());
    EXPECT_EQ(testsupport::readFile(configuracao).find("cnae"), std::string::npos);
}

TEST_F(Janela, AboutShowsTheVersionAndQtSpeaksPortuguese) {
    auto w = janela();
    w->findChild<QAction*>("Sobre")->trigger();
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_NE(mensagens[0].find(std::string("Versão ") + conversor::kVersao), std::string::npos)
        << mensagens[0];
    EXPECT_NE(mensagens[0].find(configuracao.string()), std::string::npos) << mensagens[0];

    // Qt's own buttons, as in its file dialogs and message boxes.
    QDialogButtonBox botoes(QDialogButtonBox::Cancel | QDialogButtonBox::Open | QDialogButtonBox::Save);
    // remove('&') strips the marker Qt puts before a button's shortcut letter, so the check does
    // not depend on which letter a translation picks.
    EXPECT_EQ(botoes.button(QDialogButtonBox::Cancel)->text().remove('&').toStdString(), "Cancelar");
    EXPECT_EQ(botoes.button(QDialogButtonBox::Open)->text().remove('&').toStdString(), "Abrir");
    EXPECT_EQ(botoes.button(QDialogButtonBox::Save)->text().remove('&').toStdString(), "Salvar");
    // The type column of the file dialogs.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms")
                  .toStdString(),
              "Pasta");
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg("xlsx").toStdString(),
              "Arquivo xlsx");
}

}  // namespace
