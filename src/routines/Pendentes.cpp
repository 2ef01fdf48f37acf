// Routines of the form that are not built yet: listed so that the menus and `conversor list` show
// them, and refused with a clear message when run. A routine leaves this list when its own file
// declares it.

#include "principal/Catalogo.h"

namespace principal {

namespace {

constexpr auto C = Subsistema::Contribuintes;
constexpr auto R = Subsistema::Recadastramento;
constexpr auto D = Subsistema::DividasEProcessos;

struct Pendente {
    std::string_view nome;
    Subsistema subsistema;
    bool usaPlanilha;
    std::string_view descricao;
};

constexpr Pendente kPendentes[] = {
    // Taxpayer documents
    {"VerificaContribuintes", C, false, "Marca INVALIDO os contribuintes com CPF ou CNPJ inválido"},
    {"IncluiCPFCNPJBravela", C, true, "Grava CPFs da planilha nos contribuintes de mesmo nome"},
    {"IncluiCPFCNPJBravela1", C, true, "Grava CNPJs da planilha nos contribuintes de mesmo nome"},
    // Debts and judicial processes
    {"Bravela", D, true, "Atualiza processos judiciais pelo número CNJ ou por contribuinte e ano"},
    {"RecadastramentoPontalva", D, true, "Marca para cancelamento as dívidas dos cadastros listados"},
    {"VerificaDiferenca", D, false, "Confere parcelas da guia 99 com a origem das receitas"},
    // Property re-registration
    {"RecadastramentoTresmarco", R, true, "Recadastramento de áreas construídas de Tresmarco"},
    {"RecadastramentoCaldoria", R, true, "Recadastramento de áreas construídas de Caldoria"},
    {"RecadastramentoMirantel", R, true, "Recadastramento de Mirantel com área de terreno"},
    {"RecadastramentoSolvenda", R, true, "Recadastramento de Solvenda em uma transação"},
    {"RecadastramentoRavinela", R, true, "Recadastramento de Ravinela em uma transação"},
    {"RecadastramentoNortelha", R, true, "Corrige áreas construídas existentes de Nortelha"},
    {"RecadastramentoVarjolim", R, true, "Corrige áreas construídas de Varjolim (sem as marcadas 1000)"},
    {"RecadastramentoTavoreli", R, true, "Recadastramento de Tavoreli pela matrícula"},
    {"RecadastramentoLindoval", R, true, "Recadastramento de áreas construídas de Lindoval"},
    {"RecadastramentoPradelo", R, true, "Recadastramento de áreas construídas de Pradelo"},
    {"RecadastramentoEsmeralim", R, true, "Recadastramento aditivo de áreas construídas de Esmeralim"},
    {"RecadastramentoCorvanha", R, true, "Recadastramento aditivo de áreas construídas de Corvanha"},
    {"RecadastramentoMarolanda", R, true, "Recadastramento de Marolanda medido pela MURKO"},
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
