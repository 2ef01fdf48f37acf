// The form's side of the comparison with the command line (conversor_bench --formulario): one run
// of a routine through the real window, on Qt's offscreen platform, its questions answered and its
// message boxes recorded instead of waiting for a click.

#include <fmt/format.h>

#include <QtGlobal>
#include <chrono>
#include <fstream>
#include <string>

#include "gui/Aplicacao.h"
#include "gui/JanelaPrincipal.h"

namespace bench {

// formulario ROUTINE WORKBOOK SETTINGS --resultado FILE
int filhoFormulario(int argc, char** argv) {
    const std::string rotina = argv[2], planilha = argv[3], configuracao = argv[4];
    std::string resultado;
    for (int i = 5; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--resultado") resultado = argv[i + 1];
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argcQt = 1;
    gui::Aplicacao aplicacao(argcQt, argv);
    gui::JanelaPrincipal janela{std::filesystem::path(configuracao)};
    std::string erro;
    janela.display().messageBox = [](const QString&) {};
    janela.display().errorBox = [&](const QString& texto) { erro = texto.toStdString(); };
    janela.abreArquivo = [](const std::filesystem::path&) { return true; };
    janela.show();
    QCoreApplication::processEvents();

    const auto* escolhida = principal::encontraRotina(rotina);
    if (!escolhida) return 2;
    const auto inicio = std::chrono::steady_clock::now();
    const auto resumo = janela.executa(*escolhida, planilha, gui::PedidoDeExecucao{.executar = true});
    QCoreApplication::processEvents();  // the summary on the screen
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    const bool ok = resumo && resumo->concluida;
    std::ofstream saida(resultado);
    saida << "ok=" << (ok ? 1 : 0) << '\n'
          << "erro=" << erro << '\n'
          << "segundos=" << fmt::format("{:.6f}", segundos) << '\n'
          << "execucao="
          << fmt::format("{:.6f}", resumo ? std::chrono::duration<double>(resumo->duracao).count() : 0)
          << '\n'
          << "linhas=" << (resumo ? resumo->linhasAplicadas : 0) << '\n';
    return ok ? 0 : 1;
}

}  // namespace bench
