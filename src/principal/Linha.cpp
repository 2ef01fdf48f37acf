/*
 * Gives a routine its cells, read with the form's regional settings, and passes on to the run the
 * cells read, the keys shown and the reasons for skipping a row.
 */
#include "principal/Linha.h"

#include <fmt/format.h>

#include "planilha/Planilha.h"
#include "principal/TFPrincipal.h"

namespace principal {

Celula LinhaPlanilha::celula(std::string_view coluna) const {
    return celulaEm(fmt::format("{}{}", coluna, numero_));
}

Celula LinhaPlanilha::celulaEm(std::string endereco) const {
    std::string texto = planilha_.text(endereco, form_.Conexao.regional);
    // Must come before the return, which moves both strings away.
    execucao_.celulaLida(endereco, texto);
    return Celula(std::move(endereco), std::move(texto), &execucao_);
}

void LinhaPlanilha::mostra(Label& label, const std::string& chave) const {
    label.setCaption(chave);
    label.Repaint();
    execucao_.chaveMostrada(chave);
}

Desfecho LinhaPlanilha::lista(std::string texto) const {
    form_.ListBox1.Add(std::move(texto));
    return Desfecho::Listada;
}

Desfecho LinhaPlanilha::ignora(std::string motivo) const {
    execucao_.ignorada(std::move(motivo));
    return Desfecho::Ignorada;
}

}  // namespace principal
