/*
 * Collects the routines that register themselves during static initialization and answers
 * questions about them. RegistraRotina checks each declaration and appends it to one shared
 * vector; catalogo() sorts that vector when first needed, and encontraRotina() searches the sorted
 * result. The remaining functions derive from a single routine the tables it writes and the part
 * of the workbook it reads.
 */
#include "principal/Catalogo.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "banco/SqlText.h"
#include "funcoes/UnitFuncoes.h"
#include "planilha/Planilha.h"

namespace principal {

namespace {

// Filled by the routines' RegistraRotina instances before main() runs.
std::vector<Rotina>& registro() {
    // Built on first use, so registration works whatever order the source files' static objects
    // are initialized in.
    static std::vector<Rotina> rotinas;
    return rotinas;
}

bool ordenado = false;

// The column of a declaration ("AB"): letters only, upper case, within the sheet's columns.
bool ehColuna(const std::string& coluna) {
    if (coluna.empty() || coluna.size() > 3) return false;
    for (const char c : coluna)
        if (c < 'A' || c > 'Z') return false;
    // Three capital letters can still name no column, so parseColumn decides, and its exception
    // becomes false.
    try {
        planilha::parseColumn(coluna);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

void confereColunas(const Rotina& rotina) {
    if (!rotina.colunas.empty() && !rotina.lePlanilha())
        throw std::logic_error(std::string(rotina.nome) + " reads no workbook but declares columns");
    for (std::size_t i = 0; i < rotina.colunas.size(); ++i) {
        const std::string& coluna = rotina.colunas[i].coluna;
        if (!ehColuna(coluna))
            throw std::logic_error(std::string(rotina.nome) + ": \"" + coluna + "\" is not a column");
        if (rotina.colunas[i].uso.empty())
            throw std::logic_error(std::string(rotina.nome) + ": column " + coluna +
                                   " says not what it is for");
        // Compares with earlier entries only: for A, C, A the third finds the first.
        for (std::size_t j = 0; j < i; ++j)
            if (rotina.colunas[j].coluna == coluna)
                throw std::logic_error(std::string(rotina.nome) + ": column " + coluna + " declared twice");
    }
}

}  // namespace

RegistraRotina::RegistraRotina(Rotina rotina) {
    if (rotina.nome.empty()) throw std::logic_error("a routine without a name");
    // Runs before the routine is stored, so a bad declaration never enters the catalogue. Thrown
    // from a static instance, the exception cannot be caught and ends the program.
    confereColunas(rotina);
    registro().push_back(rotina);
    // The new entry sits at the end, so the next catalogo() must sort again. Growing or sorting
    // the vector also invalidates pointers encontraRotina() gave earlier.
    ordenado = false;
}

const std::vector<Rotina>& catalogo() {
    auto& rotinas = registro();
    if (!ordenado) {
        // Subsystems follow their enum numbers; names that differ only in case keep their
        // registration order. The sort takes no lock, so the first call must not race with
        // another.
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
            // A second match makes the name ambiguous. With "cnae" and "CNAE" registered, "cnae"
            // is found by the exact pass, but "Cnae" gives nullptr.
            if (achada) return nullptr;
            achada = &rotina;
        }
    }
    return achada;
}

std::vector<TabelaGravada> tabelasGravadas(const Rotina& rotina) {
    std::vector<TabelaGravada> tabelas;
    if (!rotina.instrucoes) return tabelas;
    const auto anota = [&](const std::string& tabela, bool inclui, bool altera, bool apaga) {
        auto existente = std::find_if(tabelas.begin(), tabelas.end(),
                                      [&](const TabelaGravada& t) { return t.tabela == tabela; });
        if (existente == tabelas.end()) {
            tabelas.push_back(TabelaGravada{.tabela = tabela});
            // push_back may have moved the elements, so the iterator is taken again.
            existente = tabelas.end() - 1;
        }
        // Flags accumulate: an insert and a delete on the same table give one entry with both
        // inclui and apaga set.
        existente->inclui = existente->inclui || inclui;
        existente->altera = existente->altera || altera;
        existente->apaga = existente->apaga || apaga;
    };
    for (const std::string& texto : rotina.instrucoes()) {
        const banco::Write escrita = banco::writeOf(texto);
        if (!escrita.table.empty()) anota(escrita.table, escrita.inserts, escrita.updates, escrita.deletes);
    }
    return tabelas;
}

planilha::Cut recorteDaPlanilha(const Rotina& rotina) {
    if (!rotina.lePlanilha() || rotina.linhas.total() == 0) return {};
    // A nonzero total() guarantees 1 <= primeira <= ultima, so neither conversion can wrap a
    // negative number.
    const auto primeira = static_cast<std::uint32_t>(rotina.linhas.primeira);
    const auto ultima = static_cast<std::uint32_t>(rotina.linhas.ultima);
    if (rotina.colunas.empty()) return planilha::Cut::rows(primeira, ultima);
    std::vector<std::uint32_t> colunas;
    // Does not throw for a registered routine, whose columns ehColuna() has already parsed.
    for (const ColunaLida& coluna : rotina.colunas) colunas.push_back(planilha::parseColumn(coluna.coluna));
    return planilha::Cut(primeira, ultima, colunas);
}

std::string_view nomeSubsistema(Subsistema subsistema) {
    // With no default case, compilers can warn about an enumerator without a name; the final
    // return covers values outside the enum.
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
