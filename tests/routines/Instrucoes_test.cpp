// Every statement text of every routine, taken from the routines' own declarations, prepares
// against the schema: a misspelt table or column fails here, before any workbook is read.

#include <gtest/gtest.h>

#include "banco/Conexao.h"
#include "principal/TFPrincipal.h"
#include "support/database/TestDatabase.h"

namespace {

TEST(Instrucoes, EveryStatementOfEveryRoutinePreparesAgainstTheSchema) {
    testsupport::TestDatabase db;
    banco::Conexao conexao(db.settings());
    std::size_t preparadas = 0;
    for (const auto& rotina : principal::catalogo()) {
        if (!rotina.disponivel()) continue;
        ASSERT_TRUE(rotina.instrucoes) << rotina.nome << " declares no statements";
        const auto textos = rotina.instrucoes();
        EXPECT_FALSE(textos.empty()) << rotina.nome;
        for (const auto& texto : textos) {
            try {
                conexao.prepareOnly(texto);
                ++preparadas;
            } catch (const std::exception& erro) {
                ADD_FAILURE() << rotina.nome << ": " << texto << "\n" << erro.what();
            }
        }
    }
    EXPECT_GE(preparadas, 105u);  // the merge alone has 105
}

}  // namespace
