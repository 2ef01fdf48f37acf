#include "principal/Catalogo.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "funcoes/UnitFuncoes.h"

namespace principal {

namespace {

// Filled by the routines' RegistraRotina instances before main() runs.
std::vector<Rotina>& registro() {
    static std::vector<Rotina> rotinas;
    return rotinas;
}

bool ordenado = false;

}  // namespace

RegistraRotina::RegistraRotina(Rotina rotina) {
    if (rotina.nome.empty()) throw std::logic_error("a routine without a name");
    registro().push_back(rotina);
    ordenado = false;
}

const std::vector<Rotina>& catalogo() {
    auto& rotinas = registro();
    if (!ordenado) {
        std::stable_sort(rotinas.begin(), rotinas.end(), [](const Rotina& a, const Rotina& b) {
            if (a.subsistema != b.subsistema) return a.subsistema < b.subsistema;
            return funcoes::UpperCaseAscii(a.nome) < funcoes::UpperCaseAscii(b.nome);
        });
        ordenado = true;
    }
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

std::string_view nomeSubsistema(Subsistema subsistema) {
    switch (subsistema) {
        case Subsistema::Contribuintes:
            return "Cadastro de contribuintes";
        case Subsistema::Recadastramento:
            return "Recadastramento imobiliário";
        case Subsistema::DividasEProcessos:
            return "Dívidas e processos judiciais";
        case Subsistema::Referencias:
            return "Cadastros e tabelas de referência";
    }
    return "";
}

}  // namespace principal
