#pragma once

#include <string>

#include "banco/Settings.h"
#include "principal/Catalogo.h"

// The question the form asks before a routine runs. Plain text, without Qt, so that what a routine
// declares about itself can join it here as the catalogue learns to say more.
//
// Every routine is asked about: a declaration does not say whether its routine writes (a routine
// whose own statements are all selects may still insert through the cached insert).
namespace gui {

// The routine and what it does, the workbook and the rows it walks, how its work is committed,
// the database and where that came from.
std::string textoDaConfirmacao(const principal::Rotina& rotina, const std::string& planilha,
                               const banco::ConnectionSettings& conexao);

}  // namespace gui
