#pragma once

#include <string>

#include "principal/Catalogo.h"

namespace principal {

// What a routine's declaration says of it, as text for operators (Portuguese), the same in
// `conversor describe` and in the form ("Sobre esta rotina", the confirmation before a run):
// description, subsystem, the rows read, each column read and what it is for, what it does before
// the rows, the tables it writes, how its work is committed and whether a stopped run can go on
// from a later row. Lines end in '\n'; long ones are broken at 100 characters and go on indented.
std::string sobreARotina(const Rotina& rotina);

}  // namespace principal
