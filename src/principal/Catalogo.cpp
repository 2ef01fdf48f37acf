#include "principal/Catalogo.h"

#include "funcoes/UnitFuncoes.h"
#include "principal/TFPrincipal.h"

namespace principal {

const std::vector<Rotina>& catalogo() {
    using T = TFPrincipal;
    static const std::vector<Rotina> rotinas = {
        {"Bravela", true, 5, "Atualiza processos judiciais pelo número CNJ ou por contribuinte e ano", 2,
         3901},
        {"ORBEL", true, 6, "Registra movimentos de reavaliação de bens patrimoniais pela plaqueta", 3, 186},
        {"RecadastramentoTresmarco", true, 4, "Recadastramento de áreas construídas de Tresmarco", 2, 9999},
        {"RecadastramentoCaldoria", true, 4, "Recadastramento de áreas construídas de Caldoria", 2, 9999},
        {"RecadastramentoLindoval", true, 4, "Recadastramento de áreas construídas de Lindoval", 2, 9999},
        {"RecadastramentoEsmeralim", true, 4, "Recadastramento aditivo de áreas construídas de Esmeralim", 2,
         9999},
        {"RecadastramentoCorvanha", true, 4, "Recadastramento aditivo de áreas construídas de Corvanha", 2,
         783},
        {"RecadastramentoMarolanda", true, 4, "Recadastramento de Marolanda medido pela MURKO", 2, 1642},
        {"RecadastramentoFontezul", true, 6, "Marca a característica de terreno 7010 nos imóveis listados", 2,
         9999},
        {"RecadastramentoNortelha", true, 4, "Corrige áreas construídas existentes de Nortelha", 2, 9999},
        {"UnificaCadastroDuplicados", true, 3,
         "Unifica contribuintes duplicados (coluna A) no mantido (coluna B)", 1, 4404,
         &T::UnificaCadastroDuplicados},
        {"VerificaDiferenca", false, 5, "Confere parcelas da guia 99 com a origem das receitas", 0, 0},
        {"IndicedeCorrecao", true, 6, "Importa os valores mensais do índice de correção 1", 2, 9999},
        {"RecadastramentoPradelo", true, 4, "Recadastramento de áreas construídas de Pradelo", 2, 2599},
        {"RecadastramentoVarjolim", true, 4, "Corrige áreas construídas de Varjolim (sem as marcadas 1000)",
         2, 9999},
        {"Quebrantil", true, 6, "Reatribui a zona das áreas de terreno por logradouro", 2, 2899},
        {"SecaoLagomir", true, 6, "Atualiza o valor de ITBI das seções de 2016", 2, 29999},
        {"cnaexservicos", true, 6, "Recarrega os vínculos entre CNAE e serviços", 2, 29999},
        {"cnae", true, 6, "Recarrega a tabela de códigos CNAE", 2, 29999},
        {"Secoes", true, 6, "Atualiza o fator de valorização das seções de 2015 e 2016", 2, 199},
        {"baselagomir", true, 6, "Grava o código de base nas áreas de terreno", 2, 1499},
        {"sorvel", true, 6, "Vincula empresas do cadastro mobiliário aos imóveis", 2, 1499},
        {"Email", true, 6, "Importa contatos de e-mail da folha de pagamento", 2, 249},
        {"VerificaContribuintes", false, 3, "Marca INVALIDO os contribuintes com CPF ou CNPJ inválido", 0, 0},
        {"RecadastramentoPontalva", true, 5, "Marca para cancelamento as dívidas dos cadastros listados", 2,
         699},
        {"RecadastramentoMirantel", true, 4, "Recadastramento de Mirantel com área de terreno", 2, 999},
        {"RecadastramentoSolvenda", true, 4, "Recadastramento de Solvenda em uma transação", 2, 2599},
        {"RecadastramentoRavinela", true, 4, "Recadastramento de Ravinela em uma transação", 2, 3899},
        {"RecadastramentoTavoreli", true, 4, "Recadastramento de Tavoreli pela matrícula", 2, 3899},
        {"IncluiCPFCNPJBravela", true, 3, "Grava CPFs da planilha nos contribuintes de mesmo nome", 1445,
         1447},
        {"IncluiCPFCNPJBravela1", true, 3, "Grava CNPJs da planilha nos contribuintes de mesmo nome", 2, 99},
    };
    return rotinas;
}

const Rotina* encontraRotina(std::string_view nome) {
    for (const auto& rotina : catalogo())
        if (rotina.nome == nome) return &rotina;
    const Rotina* achada = nullptr;
    for (const auto& rotina : catalogo()) {
        if (funcoes::SameTextIgnoringCase(rotina.nome, nome)) {
            if (achada) return nullptr;
            achada = &rotina;
        }
    }
    return achada;
}

std::string_view nomeSubsistema(int subsistema) {
    switch (subsistema) {
        case 3:
            return "Cadastro de contribuintes";
        case 4:
            return "Recadastramento imobiliário";
        case 5:
            return "Dívidas e processos judiciais";
        case 6:
            return "Cadastros e tabelas de referência";
        default:
            return "";
    }
}

}  // namespace principal
