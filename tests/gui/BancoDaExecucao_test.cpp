// The database a run of the form uses: the settings file read again before every run and every
// "Continuar", the question naming that database, an embedded database let go between runs, the
// form core left to the run's thread while it runs, and an application that quits during a run.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "gui/JanelaDeTeste.h"
#include "principal/HistoricoDeExecucoes.h"

namespace {

using guitest::JanelaDeTeste;

// Each item shows a message box and waits for it, as a routine that tells the user something does.
const principal::RegistraRotina mensagemPorItem{{
    .nome = "TesteMensagemPorItem",
    .transacao = principal::Transacao::PorLinha,
    .descricao = "mostra uma mensagem em cada item",
    .semPlanilha =
        [](principal::TFPrincipal& form) {
            for (int i = 1; i <= 20; ++i)
                form.ExecutaItem(i, [&] {
                    form.ShowMessage(fmt::format("item {}", i));
                    return principal::Desfecho::Aplicada;
                });
        },
}};

class BancoDaExecucao : public JanelaDeTeste {
  protected:
    // Taxpayer 1 is kept; row r of the button's workbook merges r + 1 into it.
    void semeia(int n) {
        sql(
            fmt::format("execute block as declare i integer = 2; begin "
                        "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001'); "
                        "while (i <= {}) do begin "
                        "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, lpad(:i, 9, '0')); "
                        "i = i + 1; end end",
                        n + 1));
        std::vector<std::pair<std::string, std::string>> celulas;
        for (int linha = 1; linha <= n; ++linha) {
            celulas.emplace_back(fmt::format("A{}", linha), std::to_string(linha + 1));
            celulas.emplace_back(fmt::format("B{}", linha), "1");
        }
        testsupport::writeWorkbook(planilha, celulas);
    }

    // The settings file now names another database.
    void apontaPara(const std::filesystem::path& banco, const std::string& maisDoBanco = "") {
        testsupport::writePrivateFile(configuracao, "[database]\ndatabase = " + banco.string() + "\n" +
                                                        maisDoBanco +
                                                        "[form]\nworkbook = " + planilha.string() + "\n");
    }

    static std::string contribuintes(const std::filesystem::path& banco) {
        testsupport::TestConnection conexao(banco);
        return conexao.column("select count(*) V from GR_CONTRIBUINTES").front();
    }

    // The window, with the texts of its questions recorded.
    std::unique_ptr<gui::JanelaPrincipal> janelaQueGuardaAsPerguntas() {
        auto w = janela();
        auto pergunta = w->confirmaExecucao;
        w->confirmaExecucao = [this, pergunta](const principal::Rotina& rotina, const QString& texto,
                                               const gui::PedidoDeExecucao& proposto) {
            textos.push_back(texto.toStdString());
            return pergunta(rotina, texto, proposto);
        };
        return w;
    }

    // Runs `acao` once, while the run is under way and Label1 shows row 10 or later.
    void durante(gui::JanelaPrincipal& w, const std::function<void()>& acao) {
        vigia = std::make_unique<QTimer>();
        QObject::connect(vigia.get(), &QTimer::timeout, [this, &w, acao] {
            if (!w.emExecucao() || w.Label1->text().toInt() < 10) return;
            vigia->stop();
            acao();
        });
        vigia->start(5);
    }

    std::vector<std::string> textos;
    std::unique_ptr<QTimer> vigia;
};

// The settings file edited while the form is open: the next question names the database the
// file names now, and the run goes there; "Continuar" reads the file again too.
TEST_F(BancoDaExecucao, TheSettingsFileIsReadAgainForEveryRunAndForContinuar) {
    semeia(300);
    auto w = janelaQueGuardaAsPerguntas();
    w->show();
    durante(*w, [&] { w->cancela(); });
    w->Button1->click();
    ASSERT_NE(w->resumo(), nullptr);
    ASSERT_NE(w->resumo()->continuar, nullptr);
    const std::string restantes = contribuintes(db.path());
    ASSERT_NE(restantes, "1");

    // Another database, as the first was left by the stop; the file names it now. "Continuar" reads
    // the file again, and goes on only in the database the stopped run wrote to.
    const auto outro = dir / "outro.fdb";
    std::filesystem::copy_file(db.path(), outro);
    apontaPara(outro);
    w->resumo()->continuar->click();
    EXPECT_EQ(textos.size(), 1u);
    ASSERT_EQ(erros.size(), 2u);  // the stop's own message, then the refusal
    EXPECT_NE(erros[0].find("Cancelar"), std::string::npos) << erros[0];
    EXPECT_NE(erros[1].find(outro.string()), std::string::npos) << erros[1];
    EXPECT_NE(w->statusBanco->toolTip().toStdString().find(outro.string()), std::string::npos);
    EXPECT_EQ(contribuintes(db.path()), restantes);

    // The file names the first database again: "Continuar" asks, naming it, and goes on there.
    apontaPara(db.path());
    w->resumo()->continuar->click();
    ASSERT_EQ(textos.size(), 2u);
    EXPECT_NE(textos[1].find(db.path().string()), std::string::npos) << textos[1];
    EXPECT_EQ(contribuintes(db.path()), "1");

    // A new run from the button, with the file naming the other database: the question names it,
    // and the run goes there.
    apontaPara(outro);
    w->Button1->click();
    ASSERT_EQ(textos.size(), 3u);
    EXPECT_NE(textos[2].find(outro.string()), std::string::npos) << textos[2];
    EXPECT_EQ(textos[2].find(db.path().string()), std::string::npos) << textos[2];
    EXPECT_EQ(contribuintes(outro), "1");
    EXPECT_EQ(erros.size(), 2u) << erros.back();
}

// While the run goes, its entry in execucoes/ says up to where its work is committed (a run killed
// outright leaves that); when it ends, its report takes the entry's place.
TEST_F(BancoDaExecucao, TheRunsEntrySaysUpToWhereItsWorkIsCommittedAsItGoes) {
    semeia(600);
    apontaPara(db.path(), "commit_every = 1 row\n");
    auto w = janela();
    w->show();
    int gravadasNaEntrada = 0;
    QTimer olha;
    QObject::connect(&olha, &QTimer::timeout, [&] {
        for (const auto& guardada : principal::execucoesGuardadas(dir / "execucoes"))
            if (guardada.resultado == "não terminou")
                gravadasNaEntrada = std::max(gravadasNaEntrada, guardada.gravadasAte);
    });
    olha.start(10);
    w->Button1->click();
    olha.stop();
    EXPECT_GT(gravadasNaEntrada, 0);
    // The empty rows walked after the data, up to the routine's last, are done once walked.
    EXPECT_LE(gravadasNaEntrada, 4404);
    const auto guardadas = principal::execucoesGuardadas(dir / "execucoes");
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].resultado, "concluída");
}

// Between runs the form holds no embedded database: another program (the command line) opens it.
TEST_F(BancoDaExecucao, AnEmbeddedDatabaseIsLetGoBetweenRuns) {
    semeia(2);
    auto w = janela();
    w->Button1->click();
    ASSERT_NE(w->resumo(), nullptr);
    EXPECT_TRUE(erros.empty()) << erros.front();
    EXPECT_FALSE(w->form().Conexao.connected());
    testsupport::writeWorkbook(dir / "vazia.xlsx", {{"C1", "nada"}});
    const std::string comando = fmt::format(
        "{} run UnificaCadastroDuplicados '{}' --database '{}' --dry-run >'{}' 2>&1", CONVERSOR_BIN,
        (dir / "vazia.xlsx").string(), db.path().string(), (dir / "saida.txt").string());
    EXPECT_EQ(std::system(comando.c_str()), 0) << testsupport::readFile(dir / "saida.txt");
    // The form attaches again for its next run.
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000009')");
    testsupport::writeWorkbook(planilha, {{"A1", "9"}, {"B1", "1"}});
    w->Button1->click();
    EXPECT_TRUE(erros.empty()) << erros.front();
    EXPECT_EQ(contribuintes(db.path()), "1");
}

// During a run the form core is the run's: the settings, the report and the history do nothing,
// whatever calls them, and the run goes on to its end on the database it started with.
TEST_F(BancoDaExecucao, DuringARunTheHandlersLeaveTheFormCoreToIt) {
    semeia(200);
    auto w = janela();
    w->show();
    int arquivosPedidos = 0;
    w->escolheArquivoDoRelatorio = [&] {
        ++arquivosPedidos;
        return QString();
    };
    bool dialogoAberto = false;
    durante(*w, [&] {
        apontaPara(dir / "outro.fdb");
        // A dialog that opened would be closed at once, and said.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                dialogoAberto = true;
                modal->close();
            }
        });
        w->abreConfiguracoes();
        w->recarregaConfiguracao();
        w->salvaRelatorio();
        w->mostraExecucoesAnteriores();
        EXPECT_TRUE(w->emExecucao());
    });
    w->Button1->click();
    EXPECT_FALSE(dialogoAberto);
    EXPECT_EQ(arquivosPedidos, 0);
    EXPECT_TRUE(erros.empty()) << erros.front();
    const auto guardadas = principal::execucoesGuardadas(dir / "execucoes");
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].resultado, "concluída");
    EXPECT_EQ(contribuintes(db.path()), "1");
}

// The application quits while the run waits on the window's thread (a message box): the run stops
// before its next item and the window's thread answers it until then, instead of waiting for a run
// that waits for it.
TEST_F(BancoDaExecucao, QuittingWhileTheRunWaitsForTheWindowDoesNotHang) {
    auto w = janela();
    w->show();
    w->display().messageBox = [this](const QString& texto) {
        mensagens.push_back(texto.toStdString());
        if (mensagens.size() == 1) QCoreApplication::exit(0);
    };
    const auto resumo =
        w->executa(*principal::encontraRotina("TesteMensagemPorItem"), {}, {.executar = true});
    ASSERT_TRUE(resumo.has_value());
    EXPECT_FALSE(resumo->concluida);
    EXPECT_EQ(mensagens, std::vector<std::string>{"item 1"});
    const auto guardadas = principal::execucoesGuardadas(dir / "execucoes");
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].resultado, "interrompida");
    // The other tests need event loops that run: the application's loop starts and ends once,
    // which clears the request to quit.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace
