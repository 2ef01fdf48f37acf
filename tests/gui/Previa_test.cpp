// The look before a run: the question shows the workbook as the routine will read it and what
// its tables hold now; "Sobre esta rotina" is there before any workbook is chosen.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>

#include "gui/Confirmacao.h"
#include "gui/JanelaDeTeste.h"
#include "principal/SobreARotina.h"
#include "support/WorkbookBuilder.h"

namespace {

class Previa : public guitest::JanelaDeTeste {};

// The question about cnae, as the form builds it for a workbook with a cell the database cannot
// hold: the preview box names the cell and why, and counts the rows LI_CNAE holds now; the
// question above it is whole.
TEST_F(Previa, TheQuestionShowsTheFirstRowsAsTheRoutineReadsThemAndTheTablesNow) {
    for (const char* codigo : {"0111301", "0111302", "0111303"})
        sql("insert into LI_CNAE (COD_EMP_CNA, COD_CNA, DESCRICAO_CNA, TITULO_CNA) values (1, ?, 'x', 'N')",
            {std::string(codigo)});
    const auto cnae = dir / "cnae.xlsx";
    testsupport::writeWorkbook(cnae, {{"F2", "0112-1/01"},
                                      {"G2", "Cultivo de algodão"},
                                      {"F7", "0115-6/00"},
                                      {"G7", "Cultivo de fumo \xF0\x9F\x98\x80"}});
    auto w = janela();
    const auto* rotina = principal::encontraRotina("cnae");
    const std::string texto =
        gui::textoDaConfirmacao(*rotina, cnae.string(), w->form().configuracao().conexao);
    EXPECT_FALSE(w->form().Conexao.connected());  // the look uses a connection of its own

    gui::DialogoDeExecucao dialogo(w.get(), *rotina, QString::fromStdString(texto), {});
    const auto* previa = dialogo.findChild<QPlainTextEdit*>("Previa");
    ASSERT_NE(previa, nullptr);
    const std::string mostrada = previa->toPlainText().toStdString();
    for (const std::string& trecho :
         {"Prévia da planilha " + cnae.string(), std::string("LI_CNAE 3 linhas"),
          std::string("Linhas com dados: 2"), std::string("F2 (código CNAE): \"0112-1/01\" → \"0112101\""),
          std::string(
              "G7 (descrição do código): \"Cultivo de fumo \xF0\x9F\x98\x80\" → não pode ser gravada")})
        EXPECT_NE(mostrada.find(trecho), std::string::npos) << trecho << "\n" << mostrada;
    // The question keeps its own text, its last sentence included, above the preview.
    const auto* pergunta = dialogo.findChild<QLabel*>("Pergunta");
    ASSERT_NE(pergunta, nullptr);
    EXPECT_EQ(pergunta->text().toStdString().find("Prévia"), std::string::npos);
    EXPECT_NE(pergunta->text().toStdString().find("Cada linha é gravada inteira"), std::string::npos);
    EXPECT_GE(pergunta->minimumHeight(), pergunta->heightForWidth(pergunta->width()));
}

// From the help menu, for any routine, without a workbook being asked for.
TEST_F(Previa, SobreEstaRotinaIsReachedBeforeAWorkbookIsChosen) {
    auto w = janela();
    std::vector<std::string> mostradas;
    int planilhasPedidas = 0;
    w->escolhePlanilha = [&](const principal::Rotina&) {
        ++planilhasPedidas;
        return QString();
    };
    w->mostraSobreARotina = [&](const principal::Rotina& rotina) { mostradas.emplace_back(rotina.nome); };
    for (const auto& rotina : principal::catalogo()) {
        auto* acao = w->findChild<QAction*>(
            "Sobre:" + QString::fromUtf8(rotina.nome.data(), static_cast<int>(rotina.nome.size())));
        ASSERT_NE(acao, nullptr) << rotina.nome;
        acao->trigger();
    }
    EXPECT_EQ(mostradas.size(), principal::catalogo().size());
    EXPECT_EQ(mostradas.front(), std::string(principal::catalogo().front().nome));
    EXPECT_EQ(planilhasPedidas, 0);

    gui::DialogoSobreARotina dialogo(w.get(), *principal::encontraRotina("cnae"));
    const auto* texto = dialogo.findChild<QPlainTextEdit*>("SobreARotina");
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(texto->toPlainText().toStdString(),
              principal::sobreARotina(*principal::encontraRotina("cnae")));
}

}  // namespace
