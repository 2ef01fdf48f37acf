#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace principal {

class TFPrincipal;

// One routine of the form, as the menus and the command line list it.
struct Rotina {
    std::string_view nome;
    bool usaPlanilha;            // takes the path of a workbook
    int subsistema;              // 3 taxpayers, 4 re-registration, 5 debts and processes, 6 reference tables
    std::string_view descricao;  // one line, for operators
    int primeiraLinha;           // rows the routine walks (0 when it reads no workbook)
    int ultimaLinha;
    void (TFPrincipal::*comPlanilha)(const std::string& nomearq) = nullptr;
    void (TFPrincipal::*semPlanilha)() = nullptr;

    bool disponivel() const { return comPlanilha != nullptr || semPlanilha != nullptr; }
};

// Every routine, in the order the form declares them.
const std::vector<Rotina>& catalogo();
// Exact name first, then a unique match without regard to case; nullptr when there is none.
const Rotina* encontraRotina(std::string_view nome);
std::string_view nomeSubsistema(int subsistema);

}  // namespace principal
