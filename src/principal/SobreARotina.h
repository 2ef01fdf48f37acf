#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "banco/Settings.h"
#include "principal/Catalogo.h"
#include "principal/ConfereAPlanilha.h"

namespace principal {

// What a routine's declaration says of it, as text for operators (Portuguese), the same in
// `conversor describe` and in the form ("Sobre esta rotina", the confirmation before a run):
// description, subsystem, the rows read, each column read and what it is for, what it does before
// the rows, the tables it writes, how its work is committed and whether a stopped run can go on
// from a later row. Lines end in '\n'; long ones are broken at 100 characters and go on indented.
std::string sobreARotina(const Rotina& rotina);

// A look at a workbook before a run, as the routine will read it: its first rows with data, each
// declared column converted (ConfereAPlanilha), how many rows of the routine's range hold data,
// and the rows the tables the routine writes hold now.
struct PreviaDaPlanilha {
    std::filesystem::path planilha;
    std::string erroDaPlanilha;           // why the workbook cannot be read; empty: it can
    std::vector<LinhaConvertida> linhas;  // the first rows with data
    int linhasComDados = 0;               // rows of the routine's range that hold something
    std::string erroDoBanco;              // why the tables could not be counted; empty: they were
    struct Tabela {
        std::string nome;
        std::optional<std::uint64_t> linhas;  // none: not counted
    };
    std::vector<Tabela> tabelas;
};

constexpr int kLinhasDaPrevia = 5;

// Reads the workbook and, with `conexao` (none: no counts, no column lengths), the database: a
// connection of its own, closed before it returns.
PreviaDaPlanilha previaDaPlanilha(const Rotina& rotina, const std::filesystem::path& planilha,
                                  const banco::ConnectionSettings* conexao,
                                  int linhasMostradas = kLinhasDaPrevia);

// The preview as text, the same in `conversor describe ROUTINE WORKBOOK` and in the form's question
// before a run. It starts with "Prévia da".
std::string textoDaPrevia(const Rotina& rotina, const PreviaDaPlanilha& previa);

}  // namespace principal
