#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "principal/TFPrincipal.h"
#include "support/RecordingDisplay.h"
#include "support/TempDir.h"
#include "support/database/TestDatabase.h"

namespace testsupport {

// A form on a fresh test database, with a recording display and a folder for workbooks. The test's
// own statements (sql, coluna, valor) go through one connection of the fixture, a second attachment
// beside the form's: it reads only what is committed, as any other program would.
class FormFixture : public ::testing::Test {
  protected:
    FormFixture() : form(display, {db.settings()}) { form.FormCreate(); }

    principal::ResumoExecucao executa(const std::string& rotina, const std::string& nomearq = {},
                                      bool simulacao = false) {
        const auto* encontrada = principal::encontraRotina(rotina);
        if (!encontrada) throw std::runtime_error("no routine " + rotina);
        auto resumo = form.Executa(*encontrada, nomearq, simulacao);
        if (kRunsChildProcesses) form.Conexao.disconnect();
        return resumo;
    }

    void sql(const std::string& text, const std::vector<banco::Param>& params = {}) {
        helper.execute(text, params);
    }
    std::vector<std::string> coluna(const std::string& select, const std::vector<banco::Param>& params = {}) {
        return helper.column(select, params);
    }

    std::string valor(const std::string& select, const std::vector<banco::Param>& params = {}) {
        const auto values = coluna(select, params);
        return values.empty() ? "<nenhuma linha>" : values.front();
    }

    TestDatabase db;
    TempDir dir;
    RecordingDisplay display;
    principal::TFPrincipal form;
    TestConnection helper{db.path(), kHelperMode};

  private:
    // A program that runs conversor as a child process (it knows where conversor is): the child
    // cannot open the embedded database while this process holds it, so the helper attaches for
    // each statement and the form lets the database go after each run through executa.
#ifdef CONVERSOR_BIN
    static constexpr bool kRunsChildProcesses = true;
#else
    static constexpr bool kRunsChildProcesses = false;
#endif
    static constexpr TestConnection::Mode kHelperMode =
        kRunsChildProcesses ? TestConnection::Mode::EachStatement : TestConnection::Mode::Kept;
};

}  // namespace testsupport
