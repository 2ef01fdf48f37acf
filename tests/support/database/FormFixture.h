#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banco/Query.h"
#include "principal/TFPrincipal.h"
#include "support/RecordingDisplay.h"
#include "support/TempDir.h"
#include "support/database/TestDatabase.h"

namespace testsupport {

// A form on a fresh test database, with a recording display and a folder for workbooks.
class FormFixture : public ::testing::Test {
  protected:
    FormFixture() : form(display, {db.settings()}) { form.FormCreate(); }

    principal::ResumoExecucao executa(const std::string& rotina, const std::string& nomearq = {},
                                      bool simulacao = false) {
        const auto* encontrada = principal::encontraRotina(rotina);
        if (!encontrada) throw std::runtime_error("no routine " + rotina);
        return form.Executa(*encontrada, nomearq, simulacao);
    }

    // Runs a statement on a connection of its own (committed at once).
    void sql(const std::string& text, const std::vector<banco::Param>& params = {}) {
        banco::Conexao conexao(db.settings());
        banco::Query q(conexao);
        q.execute(text, params);
    }

    // The first column of every row of a select, as text.
    std::vector<std::string> coluna(const std::string& select, const std::vector<banco::Param>& params = {}) {
        banco::Conexao conexao(db.settings());
        banco::Query q(conexao);
        std::vector<std::string> values;
        for (q.open(select, params); !q.eof(); q.next()) values.push_back(q.asString("V"));
        return values;
    }

    std::string valor(const std::string& select, const std::vector<banco::Param>& params = {}) {
        const auto values = coluna(select, params);
        return values.empty() ? "<nenhuma linha>" : values.front();
    }

    TestDatabase db;
    TempDir dir;
    RecordingDisplay display;
    principal::TFPrincipal form;
};

}  // namespace testsupport
