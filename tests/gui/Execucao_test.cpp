// A run from the form: on a thread of its own, with the window painting and the menus disabled;
// "Cancelar", and "Continuar da linha N" after a stop; the dry run and the rows asked for; the
// summary; ListBox1 between runs; the reports kept in execucoes/.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <limits>
#include <regex>
#include <thread>

#include "banco/Conexao.h"
#include "banco/Query.h"
#include "gui/DialogoExecucoes.h"
#include "gui/JanelaDeTeste.h"
#include "platform/Platform.h"
#include "principal/Diario.h"
#include "support/RecordingDisplay.h"
#include "support/database/DatabaseContents.h"

namespace {

using guitest::JanelaDeTeste;

class ExecucaoNaJanela : public JanelaDeTeste {
  protected:
    // Taxpayer 1 is kept; the duplicates 2 to n + 1 each have a property. Row r of the button's
    // workbook merges r + 1 into 1.
    void semeia(int n) {
        sql(
            fmt::format("execute block as declare i integer = 2; begin "
                        "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001'); "
                        "while (i <= {}) do begin "
                        "insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, lpad(:i, 9, '0')); "
                        "insert into IP_CAD_IPTU (COD_EMP_IPT, COD_IPT, COD_CNT_IPT) "
                        "values (1, 'I' || lpad(:i, 8, '0'), lpad(:i, 9, '0')); "
                        "i = i + 1; end end",
                        n + 1));
        std::vector<std::pair<std::string, std::string>> celulas;
        for (int linha = 1; linha <= n; ++linha) {
            celulas.emplace_back(fmt::format("A{}", linha), std::to_string(linha + 1));
            celulas.emplace_back(fmt::format("B{}", linha), "1");
        }
        pares = celulas;
        testsupport::writeWorkbook(planilha, celulas);
    }

    // A copy of the database as it is now, run through the same routine without a stop.
    std::filesystem::path referencia(const std::string& rotina = "UnificaCadastroDuplicados",
                                     const std::string& nomearq = {}) {
        const auto copia = dir / "referencia.fdb";
        std::filesystem::copy_file(db.path(), copia);
        testsupport::RecordingDisplay display;
        banco::ConnectionSettings settings = db.settings();
        settings.database = copia.string();
        principal::TFPrincipal form(display, {settings});
        form.FormCreate();
        const auto resumo =
            form.Executa(*principal::encontraRotina(rotina), nomearq.empty() ? planilha.string() : nomearq);
        EXPECT_TRUE(resumo.concluida) << resumo.erro;
        return copia;
    }

    std::string diferencas(const std::filesystem::path& outro) {
        return testsupport::contentDifferences(testsupport::databaseContents(outro),
                                               testsupport::databaseContents(db.path()));
    }

    // Presses "Cancelar" (or closes the window) once Label1 shows row 10 or later.
    void quandoPassarDaLinha10(gui::JanelaPrincipal& w, const std::function<void()>& acao) {
        vigia = std::make_unique<QTimer>();
        QObject::connect(vigia.get(), &QTimer::timeout, [this, &w, acao] {
            if (!w.emExecucao() || w.Label1->text().toInt() < 10) return;
            vigia->stop();
            acao();
        });
        vigia->start(5);
    }

    static std::vector<std::string> itens(const QListWidget* lista) {
        std::vector<std::string> textos;
        for (int i = 0; i < lista->count(); ++i) textos.push_back(lista->item(i)->text().toStdString());
        return textos;
    }

    static std::string celula(const gui::DialogoResumo* resumo, int linha, int coluna) {
        const auto* modelo = resumo->registros->model();
        return modelo->data(modelo->index(linha, coluna)).toString().toStdString();
    }

    std::vector<std::pair<std::string, std::string>> pares;
    std::unique_ptr<QTimer> vigia;
};

// The window paints and handles events while the routine runs, with the menus and the button
// disabled and "Cancelar" enabled; at the end Label1 shows the last row and the bar is full.
TEST_F(ExecucaoNaJanela, TheWindowStaysAliveDuringARunWithItsMenusDisabled) {
    semeia(1);
    auto w = janela();
    w->show();
    struct Durante {
        bool menus, botao, cancelar;
        std::string label1;
    };
    std::optional<Durante> durante;
    w->display().messageBox = [&](const QString& texto) {
        mensagens.push_back(texto.toStdString());
        durante = Durante{w->menuBar()->isEnabled(), w->Button1->isEnabled(), w->cancelar->isEnabled(),
                          w->Label1->text().toStdString()};
    };
    int tiques = 0;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] { ++tiques; });
    relogio.start(1);
    w->Button1->click();
    relogio.stop();

    EXPECT_EQ(mensagens, std::vector<std::string>{"Quantidade 1"});
    ASSERT_TRUE(durante);
    EXPECT_FALSE(durante->menus);
    EXPECT_FALSE(durante->botao);
    EXPECT_TRUE(durante->cancelar);
    EXPECT_EQ(durante->label1, "4404");  // what the rows showed is on screen before the box
    EXPECT_GT(tiques, 0);                // the window's own events went on meanwhile
    EXPECT_TRUE(w->menuBar()->isEnabled());
    EXPECT_TRUE(w->Button1->isEnabled());
    EXPECT_FALSE(w->cancelar->isEnabled());
    EXPECT_EQ(w->Label1->text().toStdString(), "4404");
    EXPECT_EQ(w->barraDeProgresso->value(), w->barraDeProgresso->maximum());
    EXPECT_EQ(w->textoDoProgresso->text().toStdString().rfind("UnificaCadastroDuplicados concluída em ", 0),
              0u)
        << w->textoDoProgresso->text().toStdString();
    EXPECT_EQ(coluna("select list(COD_CNT, ',') V from GR_CONTRIBUINTES"),
              std::vector<std::string>{"000000001"});
}

// "Cancelar" stops the run between two rows as Ctrl-C stops the command line: the rows before are
// committed, the message names the row, and "Continuar da linha N" runs the rest, which leaves the
// database as one run never stopped.
TEST_F(ExecucaoNaJanela, CancelarStopsBetweenRowsAndTheRunContinuesFromTheNextRow) {
    semeia(600);
    const auto inteira = referencia();
    auto w = janela();
    w->show();
    quandoPassarDaLinha10(*w, [&] { w->cancelar->click(); });
    w->Button1->click();

    ASSERT_EQ(erros.size(), 1u);
    const std::regex mensagem(
        "UnificaCadastroDuplicados: Execução interrompida pelo botão Cancelar antes da linha (\\d+); as "
        "linhas até a (\\d+) foram processadas e gravadas");
    std::smatch partes;
    ASSERT_TRUE(std::regex_match(erros[0], partes, mensagem)) << erros[0];
    const int parada = std::stoi(partes[1]);
    EXPECT_EQ(std::stoi(partes[2]), parada - 1);
    EXPECT_GT(parada, 10);
    EXPECT_TRUE(mensagens.empty());  // the closing message belongs to a run that reached its end
    EXPECT_EQ(w->Label1->text().toInt(), parada - 1);

    auto* resumo = w->resumo();
    ASSERT_NE(resumo, nullptr);
    EXPECT_TRUE(resumo->isVisible());
    EXPECT_EQ(resumo->resultado->text().toStdString(),
              "UnificaCadastroDuplicados interrompida pelo botão Cancelar");
    EXPECT_EQ(resumo->erro->text().toStdString(), erros[0]);
    EXPECT_NE(
        resumo->retomada->text().toStdString().find(fmt::format("Última linha gravada: {}", parada - 1)),
        std::string::npos)
        << resumo->retomada->text().toStdString();
    ASSERT_NE(resumo->continuar, nullptr);
    EXPECT_EQ(resumo->continuar->text().toStdString(), fmt::format("&Continuar da linha {}", parada));
    EXPECT_NE(diferencas(inteira), "");

    resumo->continuar->click();
    ASSERT_EQ(propostas.size(), 2u);
    EXPECT_EQ(propostas[1].deLinha, parada);
    EXPECT_EQ(propostas[1].ateLinha, 0);
    EXPECT_EQ(erros.size(), 1u) << erros.back();
    EXPECT_EQ(mensagens, std::vector<std::string>{fmt::format("Quantidade {}", 600 - parada + 1)});
    EXPECT_EQ(diferencas(inteira), "");
    ASSERT_NE(w->resumo(), nullptr);
    EXPECT_EQ(w->resumo()->resultado->text().toStdString(), "UnificaCadastroDuplicados concluída");
    EXPECT_EQ(w->resumo()->continuar, nullptr);
}

// A row waiting for a record another connection holds says so under the form; "Cancelar" ends the
// wait, undoes that row and keeps the rows before it, as Ctrl-C does on the command line.
TEST_F(ExecucaoNaJanela, CancelarEndsTheWaitForALockedRecord) {
    for (int i = 1; i <= 6; ++i)
        sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, ?)", {fmt::format("{:09}", i)});
    // Three merges: 1 into 2, 3 into 4, 5 into 6; another connection holds taxpayer 3.
    testsupport::writeWorkbook(
        planilha, {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "4"}, {"A3", "5"}, {"B3", "6"}});
    banco::Conexao outra(db.settings());
    banco::Query consulta(outra);
    outra.startTransaction(banco::TTransactionDesc{});
    consulta.execute("update GR_CONTRIBUINTES set NOME_CNT = 'EM USO' where COD_CNT = '000000003'", {});
    ASSERT_EQ(consulta.rowsAffected(), 1u);

    auto w = janela();
    std::string esperando;
    QTimer vigiaDaEspera;
    QObject::connect(&vigiaDaEspera, &QTimer::timeout, [&] {
        const std::string texto = w->textoDoProgresso->text().toStdString();
        if (texto.find("esperando há") == std::string::npos) return;
        vigiaDaEspera.stop();
        esperando = texto;
        w->cancelar->click();
    });
    vigiaDaEspera.start(10);
    w->Button1->click();
    outra.rollback();

    EXPECT_EQ(esperando.rfind("linha 2: esperando há ", 0), 0u) << esperando;
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(
        erros[0],
        "UnificaCadastroDuplicados: Execução interrompida pelo botão Cancelar na linha 2, que esperava por "
        "um registro bloqueado por outra conexão; nada dessa linha foi gravado; as linhas até a 1 foram "
        "processadas e gravadas");
    ASSERT_NE(w->resumo(), nullptr);
    EXPECT_EQ(w->resumo()->retomada->text().toStdString(), "Última linha gravada: 1");
    ASSERT_NE(w->resumo()->continuar, nullptr);
    EXPECT_EQ(w->resumo()->continuar->text().toStdString(), "&Continuar da linha 2");
    EXPECT_EQ(coluna("select list(COD_CNT, ',') V from (select COD_CNT from GR_CONTRIBUINTES order by 1)"),
              std::vector<std::string>{"000000002,000000003,000000004,000000005,000000006"});
}

// An error stops the run at its row; once the row is mended, "Continuar da linha N" proposes the
// row after the last committed one, as the command line's --from-row.
TEST_F(ExecucaoNaJanela, AfterAnErrorTheSummaryContinuesFromTheFailedRow) {
    semeia(5);
    const auto inteira = referencia();
    auto comErro = pares;
    comErro[4].second = "4→";  // A3: a character the database cannot store
    testsupport::writeWorkbook(planilha, comErro);
    auto w = janela();
    w->Button1->click();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_NE(erros[0].find("UnificaCadastroDuplicados: Linha 3, célula A3"), std::string::npos) << erros[0];
    auto* resumo = w->resumo();
    ASSERT_NE(resumo, nullptr);
    EXPECT_EQ(resumo->resultado->text().toStdString(), "UnificaCadastroDuplicados interrompida por erro");
    EXPECT_NE(resumo->detalhes->text().toStdString().find("com erro: linha 3"), std::string::npos)
        << resumo->detalhes->text().toStdString();
    EXPECT_EQ(resumo->retomada->text().toStdString(), "Última linha gravada: 2");
    ASSERT_NE(resumo->continuar, nullptr);
    EXPECT_EQ(resumo->continuar->text().toStdString(), "&Continuar da linha 3");

    testsupport::writeWorkbook(planilha, pares);  // the row mended
    resumo->continuar->click();
    ASSERT_EQ(propostas.size(), 2u);
    EXPECT_EQ(propostas[1].deLinha, 3);
    EXPECT_EQ(erros.size(), 1u) << erros.back();
    EXPECT_EQ(diferencas(inteira), "");
}

// An all-or-nothing routine wrote nothing when it stopped: its summary says why it does not go on
// from a row, and offers to run it again from its start.
TEST_F(ExecucaoNaJanela, AnAllOrNothingRoutineIsRunAgainFromItsStart) {
    testsupport::writeWorkbook(planilha,
                               {{"A2", "2024"}, {"B2", "JAN"}, {"C2", "1,5"}, {"B3", "FEV"}, {"C3", "dois"}});
    auto w = janela();
    w->executaRotina(*principal::encontraRotina("IndicedeCorrecao"));
    ASSERT_EQ(erros.size(), 1u);
    auto* resumo = w->resumo();
    ASSERT_NE(resumo, nullptr);
    EXPECT_NE(resumo->retomada->text().toStdString().find(
                  "Nenhuma linha foi gravada\nA rotina IndicedeCorrecao grava tudo ou nada"),
              std::string::npos)
        << resumo->retomada->text().toStdString();
    ASSERT_NE(resumo->continuar, nullptr);
    EXPECT_EQ(resumo->continuar->text().toStdString(), "Executar &de novo");
    confirmar = false;
    resumo->continuar->click();
    ASSERT_EQ(propostas.size(), 2u);
    EXPECT_EQ(propostas[1].deLinha, 0);
}

// The question refuses the rows a routine cannot walk, with the command line's reasons: the button
// that would run them is disabled.
TEST_F(ExecucaoNaJanela, TheQuestionRefusesRowsTheRoutineCannotWalk) {
    struct Caso {
        const char* rotina;
        int de, ate;  // 0: as the dialog starts
        bool executar, simular;
        std::string recusa, aviso;
    } casos[] = {
        {"UnificaCadastroDuplicados", 0, 0, true, true, "", ""},
        {"UnificaCadastroDuplicados", 3, 0, true, true, "", "Da linha 3: continua uma execução que parou."},
        {"cnae", 5, 0, true, true, "", "o que a rotina faz antes das linhas não é feito de novo"},
        {"UnificaCadastroDuplicados", 3000, 2000, false, false,
         "A linha inicial 3000 vem depois da linha final 2000", ""},
        {"IndicedeCorrecao", 3, 0, false, false, "A rotina IndicedeCorrecao grava tudo ou nada", ""},
        {"IndicedeCorrecao", 0, 3, false, true, "uma simulação pode parar em qualquer linha",
         "Para depois da linha 3."},
        {"VerificaDiferenca", 0, 0, true, true, "", ""},
        // Rows outside the routine's are kept as typed and refused, never changed silently.
        {"UnificaCadastroDuplicados", 0, 40000, false, false,
         "A linha final 40000 está fora das linhas da rotina UnificaCadastroDuplicados (1 a 4404)", ""},
        {"sorvel", 1, 0, false, false, "A linha inicial 1 está fora das linhas da rotina sorvel (2 a 1499)",
         ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(fmt::format("{} {} {}", caso.rotina, caso.de, caso.ate));
        const auto* rotina = principal::encontraRotina(caso.rotina);
        gui::DialogoDeExecucao dialogo(nullptr, *rotina, "Executar?", {});
        if (!rotina->lePlanilha()) {
            EXPECT_EQ(dialogo.deLinha, nullptr);
        } else {
            ASSERT_NE(dialogo.deLinha, nullptr);
            EXPECT_EQ(dialogo.deLinha->value(), rotina->linhas.primeira);
            EXPECT_EQ(dialogo.ateLinha->value(), rotina->linhas.ultima);
            if (caso.de) dialogo.deLinha->setValue(caso.de);
            if (caso.ate) dialogo.ateLinha->setValue(caso.ate);
            if (caso.de) {
                EXPECT_EQ(dialogo.deLinha->value(), caso.de);
            }
            if (caso.ate) {
                EXPECT_EQ(dialogo.ateLinha->value(), caso.ate);
            }
        }
        EXPECT_EQ(dialogo.executar->isEnabled(), caso.executar);
        EXPECT_EQ(dialogo.simular->isEnabled(), caso.simular);
        const std::string recusa = dialogo.recusa->text().toStdString();
        if (caso.recusa.empty()) {
            EXPECT_EQ(recusa, "");
        } else {
            EXPECT_NE(recusa.find(caso.recusa), std::string::npos) << recusa;
        }
        const std::string aviso = dialogo.aviso->text().toStdString();
        if (caso.aviso.empty()) {
            EXPECT_EQ(aviso, "");
        } else {
            EXPECT_NE(aviso.find(caso.aviso), std::string::npos) << aviso;
        }
        // "Cancelar" is the default: Enter alone runs nothing.
        EXPECT_TRUE(dialogo.cancelar->isDefault());
    }
    // The choice the dialog returns: the rows and a run or a dry run.
    const auto* merge = principal::encontraRotina("UnificaCadastroDuplicados");
    gui::DialogoDeExecucao dialogo(nullptr, *merge, "Executar?", {.deLinha = 7});
    EXPECT_EQ(dialogo.deLinha->value(), 7);
    dialogo.ateLinha->setValue(9);
    dialogo.simular->click();
    EXPECT_TRUE(dialogo.pedido().executar);
    EXPECT_TRUE(dialogo.pedido().simulacao);
    EXPECT_EQ(dialogo.pedido().deLinha, 7);
    EXPECT_EQ(dialogo.pedido().ateLinha, 9);
}

// "Simular (não grava)": everything runs and is rolled back; the summary and the report say what a
// real run would do, the report is kept, and it can be opened or saved.
TEST_F(ExecucaoNaJanela, ADryRunWritesNothingAndShowsItsReport) {
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
    testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "2"}, {"A2", "7"}});
    resposta = gui::PedidoDeExecucao{.simulacao = true};
    auto w = janela();
    w->Button1->click();
    EXPECT_TRUE(erros.empty()) << erros.front();
    EXPECT_EQ(mensagens, std::vector<std::string>{"Quantidade 1"});
    EXPECT_EQ(coluna("select list(COD_CNT, ',') V from GR_CONTRIBUINTES"),
              std::vector<std::string>{"000000001,000000002"});

    auto* resumo = w->resumo();
    ASSERT_NE(resumo, nullptr);
    EXPECT_EQ(resumo->resultado->text().toStdString(),
              "UnificaCadastroDuplicados concluída (simulação: nada foi gravado)");
    EXPECT_EQ(resumo->detalhes->text().toStdString().rfind(
                  "linhas lidas: 2  seriam aplicadas: 1  ignoradas: 0  listadas: 1  instruções: ", 0),
              0u)
        << resumo->detalhes->text().toStdString();
    EXPECT_EQ(resumo->continuar, nullptr);
    EXPECT_EQ(celula(resumo, 0, 0), "1");
    EXPECT_EQ(celula(resumo, 0, 1), "seria aplicada");
    EXPECT_EQ(celula(resumo, 1, 1), "listada");
    EXPECT_NE(celula(resumo, 1, 4).find("000000007 não foi unificado"), std::string::npos);
    // What the row would change, before and after: the duplicate taxpayer would be deleted.
    EXPECT_NE(celula(resumo, 0, 5).find("GR_CONTRIBUINTES: excluída COD_EMP_CNT=1, COD_CNT=000000001"),
              std::string::npos)
        << celula(resumo, 0, 5);
    EXPECT_EQ(celula(resumo, 1, 5), "");

    const std::filesystem::path guardado = resumo->guardado().toStdString();
    EXPECT_EQ(guardado.parent_path(), dir / "execucoes");
    EXPECT_TRUE(guardado.filename().string().ends_with("_UnificaCadastroDuplicados_simulacao_concluida.csv"))
        << guardado;
    EXPECT_TRUE(platform::isPrivateFile(guardado));
    EXPECT_NE(testsupport::readFile(guardado).find("seria aplicada"), std::string::npos);
    resumo->abrir->click();
    EXPECT_EQ(abertos, std::vector<std::filesystem::path>{guardado});

    w->escolheArquivoDoRelatorio = [&] {
        return QString::fromStdString((dir / "verificacao.xlsx").string());
    };
    resumo->salvar->click();
    EXPECT_EQ(mensagens.back(), "Relatório gravado: " + (dir / "verificacao.xlsx").string());
    EXPECT_TRUE(std::filesystem::exists(dir / "verificacao.xlsx"));
}

// A run of some rows only: the rows asked for, checked as --from-row and --to-row are.
TEST_F(ExecucaoNaJanela, ARunWalksOnlyTheRowsAskedFor) {
    semeia(4);
    resposta = gui::PedidoDeExecucao{.deLinha = 2, .ateLinha = 3};
    auto w = janela();
    w->Button1->click();
    EXPECT_TRUE(erros.empty()) << erros.front();
    EXPECT_EQ(coluna("select list(COD_CNT, ',') V from (select COD_CNT from GR_CONTRIBUINTES order by 1)"),
              std::vector<std::string>{"000000001,000000002,000000005"});
    ASSERT_NE(w->resumo(), nullptr);
    EXPECT_EQ(w->resumo()->detalhes->text().toStdString().rfind("linhas lidas: 2  aplicadas: 2", 0), 0u)
        << w->resumo()->detalhes->text().toStdString();
    // What is left after the slice goes on from its next row.
    ASSERT_NE(w->resumo()->continuar, nullptr);
    EXPECT_EQ(w->resumo()->continuar->text().toStdString(), "&Continuar da linha 4");
    const auto linhas = itens(w->ListBox1);
    ASSERT_FALSE(linhas.empty());
    EXPECT_NE(linhas[0].find("UnificaCadastroDuplicados, da linha 2, até a linha 3 - "), std::string::npos)
        << linhas[0];
}

// Each run starts ListBox1 with a line naming the routine and when it started.
TEST_F(ExecucaoNaJanela, ListBox1SeparatesTheRuns) {
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
    testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "2"}, {"A2", "7"}});
    auto w = janela();
    resposta = gui::PedidoDeExecucao{.simulacao = true};
    w->Button1->click();
    resposta.reset();
    w->Button1->click();
    const auto linhas = itens(w->ListBox1);
    ASSERT_EQ(linhas.size(), 4u);
    const std::string listada = "Linha 2: código a manter (coluna B) vazio; 000000007 não foi unificado";
    const std::string momento = " - \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d";
    EXPECT_TRUE(std::regex_match(
        linhas[0], std::regex("UnificaCadastroDuplicados \\(simulação: nada é gravado\\)" + momento)))
        << linhas[0];
    EXPECT_EQ(linhas[1], listada);
    EXPECT_TRUE(std::regex_match(linhas[2], std::regex("UnificaCadastroDuplicados" + momento))) << linhas[2];
    EXPECT_EQ(linhas[3], listada);
    EXPECT_TRUE(w->ListBox1->item(0)->font().bold());
    // The separating lines are the window's own: the routine's list holds what the routines listed.
    EXPECT_EQ(w->form().ListBox1.Items(), (std::vector<std::string>{listada, listada}));
}

// Closing the window during a run cancels it and closes once it has stopped: the rows before stay
// committed, the run's report is kept, and no message waits for a click.
TEST_F(ExecucaoNaJanela, ClosingTheWindowDuringARunCancelsItAndThenCloses) {
    semeia(600);
    auto w = janela();
    w->show();
    quandoPassarDaLinha10(*w, [&] { w->close(); });
    w->Button1->click();
    EXPECT_TRUE(erros.empty()) << erros.front();
    EXPECT_TRUE(mensagens.empty());
    EXPECT_EQ(w->resumo(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    const int gravadas = w->Label1->text().toInt();
    EXPECT_GE(gravadas, 10);
    EXPECT_EQ(coluna("select count(*) V from GR_CONTRIBUINTES"),
              std::vector<std::string>{std::to_string(601 - gravadas)});
    const auto guardadas = principal::execucoesGuardadas(dir / "execucoes");
    ASSERT_EQ(guardadas.size(), 1u);
    EXPECT_EQ(guardadas[0].resultado, "interrompida");
}

// Every run keeps its report in execucoes/ beside the settings file, its own alone;
// "Execuções anteriores..." lists them, newest first, and opens one. [history] keep = no keeps none.
TEST_F(ExecucaoNaJanela, EveryRunKeepsItsReportAndTheFormListsThem) {
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000001')");
    sql("insert into GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) values (1, '000000002')");
    testsupport::writeWorkbook(planilha, {{"A1", "1"}, {"B1", "2"}});
    {
        auto w = janela();
        EXPECT_EQ(w->pastaDasExecucoes(), dir / "execucoes");
        w->Button1->click();
        resposta = gui::PedidoDeExecucao{.simulacao = true};
        w->Button1->click();
        EXPECT_EQ(std::filesystem::status(dir / "execucoes").permissions() &
                      (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);

        gui::DialogoExecucoes dialogo(
            w.get(), w->pastaDasExecucoes(),
            [&](const std::filesystem::path& arquivo) { abertos.push_back(arquivo); });
        const auto& guardadas = dialogo.execucoes();
        ASSERT_EQ(guardadas.size(), 2u);
        EXPECT_EQ(dialogo.tabela->rowCount(), 2);
        EXPECT_TRUE(guardadas[0].simulacao);
        EXPECT_FALSE(guardadas[1].simulacao);
        for (const auto& guardada : guardadas) {
            EXPECT_EQ(guardada.rotina, "UnificaCadastroDuplicados");
            EXPECT_EQ(guardada.resultado, "concluída");
            EXPECT_TRUE(platform::isPrivateFile(guardada.arquivo));
        }
        // The run that wrote keeps its journal beside its report, for its undo; the dry run has none.
        EXPECT_TRUE(std::filesystem::exists(principal::diarioDaExecucao(guardadas[1].arquivo)));
        EXPECT_FALSE(std::filesystem::exists(principal::diarioDaExecucao(guardadas[0].arquivo)));
        EXPECT_EQ(dialogo.tabela->item(0, 2)->text().toStdString(), "simulação");
        EXPECT_EQ(dialogo.tabela->item(1, 3)->text().toStdString(), "concluída");
        // Its rows, the database and the workbook.
        EXPECT_EQ(dialogo.tabela->item(1, 4)->text().toStdString(),
                  "lidas: 1, aplicadas: 1, ignoradas: 0, listadas: 0");
        EXPECT_EQ(dialogo.tabela->item(1, 5)->text().toStdString(),
                  "arquivo " + db.path().string() + " (motor embarcado)");
        EXPECT_EQ(dialogo.tabela->item(1, 6)->text().toStdString(), planilha.string());
        dialogo.abreSelecionada();
        EXPECT_EQ(abertos, std::vector<std::filesystem::path>{guardadas[0].arquivo});
        // No program opens it: the form says so, with the path.
        mensagens.clear();
        abrePrograma = false;
        w->resumo()->abrir->click();
        ASSERT_EQ(mensagens.size(), 1u);
        EXPECT_NE(mensagens[0].find("Nenhum programa deste computador abriu o arquivo:\n" +
                                    w->resumo()->guardado().toStdString()),
                  std::string::npos)
            << mensagens[0];
        abrePrograma = true;
    }

    std::filesystem::remove_all(dir / "execucoes");
    escreveConfiguracao("[history]\nkeep = no\n");
    auto w = janela();
    w->Button1->click();
    EXPECT_FALSE(std::filesystem::exists(dir / "execucoes"));
    ASSERT_NE(w->resumo(), nullptr);
    EXPECT_FALSE(w->resumo()->abrir->isEnabled());
    EXPECT_NE(w->resumo()->historico->text().toStdString().find("keep = no"), std::string::npos);
}

}  // namespace

namespace {

// The time the closing message waited for the user is not the run's own: the summary says both,
// in Portuguese form; while the message is up, the progress says every row is committed.
TEST_F(ExecucaoNaJanela, TheRunsTimeLeavesOutItsMessagesAndTheProgressShowsWhatIsCommitted) {
    semeia(5);
    auto w = janela();
    w->show();
    std::string progressoNaMensagem;
    w->display().messageBox = [&](const QString& texto) {
        mensagens.push_back(texto.toStdString());
        progressoNaMensagem = w->textoDoProgresso->text().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the user reads it
    };
    w->Button1->click();
    EXPECT_EQ(mensagens, std::vector<std::string>{"Quantidade 5"});
    EXPECT_NE(progressoNaMensagem.find("gravadas até a 4404"), std::string::npos) << progressoNaMensagem;
    ASSERT_NE(w->resumo(), nullptr);
    const std::string detalhes = w->resumo()->detalhes->text().toStdString();
    std::smatch tempo;
    ASSERT_TRUE(std::regex_search(detalhes, tempo,
                                  std::regex(R"(tempo: (\d+),(\d\d) s  mensagens na tela: (\d+),(\d\d) s)")))
        << detalhes;
    EXPECT_LT(std::stod(tempo[1].str() + "." + tempo[2].str()), 0.4) << detalhes;
    EXPECT_GE(std::stod(tempo[3].str() + "." + tempo[4].str()), 0.4) << detalhes;
    EXPECT_NE(detalhes.find("linhas lidas: 5  aplicadas: 5  ignoradas: 0"), std::string::npos) << detalhes;
    // "4404 DE 4404", never "DE 0".
    EXPECT_EQ(w->Label1->text().toStdString() + " " + w->Label3->text().toStdString() + " " +
                  w->Label4->text().toStdString(),
              "4404 DE 4404");
    const std::string fim = w->textoDoProgresso->text().toStdString();
    EXPECT_TRUE(std::regex_search(fim, std::regex(R"(concluída em \d+,\d\d s$)"))) << fim;
}

}  // namespace

namespace {

// The summary's records sort by any column and are filtered by a text; after an error the failing
// row is selected and in view, however far down it is.
TEST_F(ExecucaoNaJanela, TheSummarysRecordsSortFilterAndShowTheFailingRow) {
    semeia(80);
    auto comErro = pares;
    comErro[2 * 69].second = "70→";  // A70: a character the database cannot store
    testsupport::writeWorkbook(planilha, comErro);
    auto w = janela();
    w->Button1->click();
    auto* resumo = w->resumo();
    ASSERT_NE(resumo, nullptr);
    QCoreApplication::processEvents();
    auto* tabela = resumo->registros;
    const auto* modelo = tabela->model();
    const QModelIndex atual = tabela->currentIndex();
    ASSERT_TRUE(atual.isValid());
    EXPECT_EQ(modelo->data(modelo->index(atual.row(), 0)).toString().toStdString(), "70");
    EXPECT_EQ(modelo->data(modelo->index(atual.row(), 1)).toString().toStdString(), "falhou");
    EXPECT_EQ(tabela->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(tabela->viewport()->rect().intersects(tabela->visualRect(atual)))
        << "row " << atual.row() << " is out of view";

    // Sorted by the row, last first: by its number, not its text ("9" after "10").
    tabela->sortByColumn(0, Qt::DescendingOrder);
    int anterior = std::numeric_limits<int>::max();
    for (int i = 0; i < modelo->rowCount(); ++i) {
        const int numero = modelo->data(modelo->index(i, 0), Qt::UserRole).toInt();
        EXPECT_LE(numero, anterior) << i;
        anterior = numero;
    }
    resumo->filtro->setText("FALHOU");
    ASSERT_EQ(modelo->rowCount(), 1);
    EXPECT_EQ(modelo->data(modelo->index(0, 0)).toString().toStdString(), "70");
    resumo->filtro->setText("aplicada");
    resumo->colunaDoFiltro->setCurrentIndex(2);  // in the situation
    EXPECT_EQ(modelo->rowCount(), 69);
    resumo->filtro->clear();
    EXPECT_GT(modelo->rowCount(), 70);
}

}  // namespace
