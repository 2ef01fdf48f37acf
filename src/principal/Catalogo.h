#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "funcoes/Regional.h"
#include "planilha/Planilha.h"

namespace principal {

class TFPrincipal;

// The subsystems that group the routines in the form's menus.
enum class Subsistema { Contribuintes = 3, Recadastramento = 4, DividasEProcessos = 5, Referencias = 6 };
std::string_view nomeSubsistema(Subsistema subsistema);

// How a routine's work is committed.
enum class Transacao {
    PorLinha,  // each workbook row (or walked item) is one unit: all of its statements, or none
    Propria,   // the routine runs as one transaction of its own (IniciaTransacao ... ConfirmaTransacao)
};

// The workbook rows a routine walks, first and last included.
struct Linhas {
    int primeira = 0;
    int ultima = 0;
    int total() const { return ultima >= primeira && primeira > 0 ? ultima - primeira + 1 : 0; }
};

// How a routine converts the text of a column (the conversions of Celula).
enum class Conversao {
    Texto,    // the text (trimmed, or as ColunaLida::valor makes it)
    Inteiro,  // Celula::inteiro
    Quantia,  // Celula::quantia
    Decimal,  // Celula::decimal
    Data,     // Celula::data
};

// A workbook column a routine reads, and what the routine does with it, in a few words for
// operators: "código do imóvel; a linha com A vazia é ignorada". What it converts the text to, and
// where it writes it, lets a workbook be checked before anything is removed for it and shown as the
// routine will read it (ConfereAPlanilha).
struct ColunaLida {
    std::string coluna;  // "A", "AB"
    std::string uso;
    Conversao conversao = Conversao::Texto;
    // The text a Texto column writes, from the cell's text as read (SoNumeros, ZerosAEsquerda...);
    // none: the trimmed text.
    std::string (*valor)(const std::string& texto, const funcoes::RegionalSettings& regional) = nullptr;
    // The database column a Texto value is written to ("LI_CNAE.DESCRICAO_CNA"): the value must fit
    // its length and the database's character set (WIN1252). Empty: none is checked.
    std::string_view gravadaEm{};
    // A row whose cell here is empty is skipped: none of its other cells is converted.
    bool chave = false;
};

// One routine of the form: declared once, in the routine's own file, with RegistraRotina.
struct Rotina {
    std::string_view nome{};
    Subsistema subsistema = Subsistema::Contribuintes;
    Linhas linhas{};  // rows of the workbook; none for a routine without one
    Transacao transacao = Transacao::PorLinha;
    std::string_view descricao{};  // one line, for operators (menus, conversor list)
    // The operation of the form: &TFPrincipal::cnae (or, in tests, any callable of that shape).
    std::function<void(TFPrincipal&, const std::string& nomearq)> comPlanilha{};
    std::function<void(TFPrincipal&)> semPlanilha{};
    // Every statement text the routine can run, so that a test prepares them all against the schema.
    std::vector<std::string> (*instrucoes)() = nullptr;
    // Why a run of this routine cannot be resumed from a later row, where it cannot (its later rows
    // depend on what earlier rows left in memory); empty when it can. A routine declared
    // Transacao::Propria never resumes: nothing of a stopped run was committed.
    std::string_view naoRetomavel{};
    // Every column of its rows the routine reads, each with what it is for. Only these columns of
    // the declared rows are kept when the workbook is read; a test runs every routine and checks
    // that it reads exactly these.
    std::vector<ColunaLida> colunas{};
    // What the routine does once before its rows, in order: "apaga todas as linhas de LI_CNAE ...".
    std::vector<std::string> antesDasLinhas{};

    bool disponivel() const { return comPlanilha != nullptr || semPlanilha != nullptr; }
    bool lePlanilha() const { return comPlanilha != nullptr; }
};

// Adds a routine to the catalogue. One static instance per routine, in the routine's file:
//   const RegistraRotina registro{{.nome = "cnae", .subsistema = Subsistema::Referencias, ...}};
// A declaration that cannot be right (no name, a column that is no column or is declared twice,
// columns for a routine without a workbook) throws std::logic_error.
struct RegistraRotina {
    explicit RegistraRotina(Rotina rotina);
};

// A table a routine writes, and how: taken from its statement texts (insert into, update,
// delete from), so that what it writes is declared once, where it is written.
struct TabelaGravada {
    std::string tabela;  // as the database names it: upper case unless quoted
    bool inclui = false;
    bool altera = false;
    bool apaga = false;
};
// In the order the statement texts first name them.
std::vector<TabelaGravada> tabelasGravadas(const Rotina& rotina);

// The part of its workbook a routine reads: its declared rows (all of them, whatever slice a run
// walks, so that every run of it reads the same cells) and its declared columns; every column of
// its rows when it declares none. Opening the workbook with it keeps the memory a run takes
// bounded by what the routine reads, however wide or long the file.
planilha::Cut recorteDaPlanilha(const Rotina& rotina);

// Every routine, by subsystem and then by name.
const std::vector<Rotina>& catalogo();
// Exact name first, then a unique match without regard to case; nullptr when there is none.
const Rotina* encontraRotina(std::string_view nome);

}  // namespace principal
