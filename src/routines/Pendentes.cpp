// Routines of the form that are not built yet: listed so that the menus and `conversor list` show
// them, and refused with a clear message when run. A routine leaves this list when its own file
// declares it.

#include "principal/Catalogo.h"

namespace principal {

namespace {

constexpr auto T = Subsistema::Referencias;

struct Pendente {
    std::string_view nome;
    Subsistema subsistema;
    bool usaPlanilha;
    std::string_view descricao;
};

constexpr Pendente kPendentes[] = {
    // Register and reference tables
    {"cnae", T, true, "Recarrega a tabela de códigos CNAE"},
    {"cnaexservicos", T, true, "Recarrega os vínculos entre CNAE e serviços"},
    {"Secoes", T, true, "Atualiza o fator de valorização das seções de 2015 e 2016"},
    {"SecaoLagomir", T, true, "Atualiza o valor de ITBI das seções de 2016"},
    {"baselagomir", T, true, "Grava o código de base nas áreas de terreno"},
    {"sorvel", T, true, "Vincula empresas do cadastro mobiliário aos imóveis"},
    {"Quebrantil", T, true, "Reatribui a zona das áreas de terreno por logradouro"},
    {"RecadastramentoFontezul", T, true, "Marca a característica de terreno 7010 nos imóveis listados"},
    {"IndicedeCorrecao", T, true, "Importa os valores mensais do índice de correção 1"},
    {"ORBEL", T, true, "Registra movimentos de reavaliação de bens patrimoniais pela plaqueta"},
    {"Email", T, true, "Importa contatos de e-mail da folha de pagamento"},
};

const bool registradas = [] {
    for (const auto& pendente : kPendentes)
        RegistraRotina({.nome = pendente.nome,
                        .subsistema = pendente.subsistema,
                        .descricao = pendente.descricao,
                        .usaPlanilha = pendente.usaPlanilha});
    return true;
}();

}  // namespace

}  // namespace principal
