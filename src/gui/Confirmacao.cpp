#include "gui/Confirmacao.h"

#include <fmt/format.h>

namespace gui {

std::string textoDaConfirmacao(const principal::Rotina& rotina, const std::string& planilha,
                               const banco::ConnectionSettings& conexao) {
    std::string texto = fmt::format("Executar {}?\n\n{}\n\n", rotina.nome, rotina.descricao);
    if (rotina.lePlanilha()) {
        texto += fmt::format("Planilha: {}\n", planilha);
        texto +=
            fmt::format("Linhas: {} a {} da primeira folha\n", rotina.linhas.primeira, rotina.linhas.ultima);
    }
    texto += fmt::format("Banco de dados: {}\n", conexao.describeDatabase());
    texto += fmt::format("Origem: {}\n", conexao.databaseOrigin);
    // What the routine does before its rows and the columns it reads, as its declaration says.
    if (!rotina.antesDasLinhas.empty()) {
        texto += "\nAntes das linhas:\n";
        for (const auto& passo : rotina.antesDasLinhas) texto += fmt::format("  - {}\n", passo);
    }
    if (!rotina.colunas.empty()) {
        texto += "\nColunas lidas:\n";
        for (const auto& coluna : rotina.colunas)
            texto += fmt::format("  {}: {}\n", coluna.coluna, coluna.uso);
    }
    if (rotina.transacao == principal::Transacao::Propria) {
        texto += "\nTudo ou nada: a rotina grava numa transação só; um erro desfaz tudo o que ela fez.";
    } else if (rotina.lePlanilha()) {
        texto +=
            "\nCada linha é gravada inteira ou não é gravada: um erro desfaz a sua linha e para a rotina; "
            "as linhas anteriores ficam gravadas.";
    } else {
        texto +=
            "\nCada item é gravado inteiro ou não é gravado: um erro desfaz o seu item e para a rotina; "
            "os itens anteriores ficam gravados.";
    }
    return texto;
}

}  // namespace gui
