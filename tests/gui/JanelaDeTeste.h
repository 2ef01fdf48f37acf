#pragma once

// A form window on a fresh test database, whose questions, message boxes and opened files are
// recorded instead of waiting for a person.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/JanelaPrincipal.h"
#include "support/WorkbookBuilder.h"
#include "support/database/TestDatabase.h"

namespace guitest {

class JanelaDeTeste : public ::testing::Test {
  protected:
    JanelaDeTeste() { escreveConfiguracao(); }

    // The settings file: the test database, the button's workbook, and `mais` at its end.
    void escreveConfiguracao(const std::string& mais = "") {
        testsupport::writePrivateFile(configuracao, "[database]\ndatabase = " + db.path().string() +
                                                        "\n[form]\nworkbook = " + planilha.string() + "\n" +
                                                        mais);
    }

    std::unique_ptr<gui::JanelaPrincipal> janela() {
        auto criada = std::make_unique<gui::JanelaPrincipal>(configuracao);
        criada->display().messageBox = [this](const QString& texto) {
            mensagens.push_back(texto.toStdString());
        };
        criada->display().errorBox = [this](const QString& texto) { erros.push_back(texto.toStdString()); };
        criada->confirmaExecucao = [this](const principal::Rotina& rotina, const QString&,
                                          const gui::PedidoDeExecucao& proposto) {
            propostas.push_back(proposto);
            perguntadas.emplace_back(rotina.nome);
            if (!confirmar) return gui::PedidoDeExecucao{};
            gui::PedidoDeExecucao pedido = resposta ? *resposta : proposto;
            pedido.executar = true;
            return pedido;
        };
        criada->escolhePlanilha = [this](const principal::Rotina&) {
            return QString::fromStdString(planilha.string());
        };
        criada->abreArquivo = [this](const std::filesystem::path& arquivo) {
            abertos.push_back(arquivo);
            return abrePrograma;
        };
        return criada;
    }

    void sql(const std::string& texto, const std::vector<banco::Param>& params = {}) {
        testsupport::execute(db, texto, params);
    }
    std::vector<std::string> coluna(const std::string& select) { return testsupport::column(db, select); }

    testsupport::TestDatabase db;
    testsupport::TempDir dir;
    std::filesystem::path planilha = dir / "a4.xlsx";
    std::filesystem::path configuracao = dir / "conversor.ini";
    std::vector<std::string> mensagens;
    std::vector<std::string> erros;
    std::vector<std::string> perguntadas;           // the routines asked about, in order
    std::vector<gui::PedidoDeExecucao> propostas;   // the rows each question proposed
    bool confirmar = true;                          // the user's answer
    std::optional<gui::PedidoDeExecucao> resposta;  // what the user asks for (none: as proposed)
    std::vector<std::filesystem::path> abertos;     // files opened with the system's programs
    bool abrePrograma = true;                       // whether the system has a program that opens them
};

}  // namespace guitest
