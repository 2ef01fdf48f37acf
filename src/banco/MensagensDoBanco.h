#pragma once

#include <string>
#include <vector>

#include "banco/DatabaseError.h"

namespace banco {

// The common failures of reaching a database (another program holds the embedded file, the server
// refused the login or cannot be reached, the file is missing or is no database, a lock) in a
// Portuguese sentence that says what to do, told apart by their ISC codes. Empty for any other
// error.
std::string explicacaoDoErro(const std::vector<long>& codigosIsc);

// The sentence, then the engine's own text (which the sentence never replaces: it is what a
// database administrator searches for); the engine's text alone when there is no sentence.
std::string mensagemDoBanco(const DatabaseError& erro);

}  // namespace banco
